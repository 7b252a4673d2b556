// SPDX-License-Identifier: MIT
// What a desktop user takes for granted: Ctrl+S to the file at hand, a question before another
// file is replaced, recent files and the window's place after a restart, vector pictures on the
// clipboard, printing, the help page and keys on the question boxes' buttons.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "app/diagram_image.h"
#include "app/help_window.h"
#include "app/printing.h"
#include "app/recent_files.h"
#include "core/data_file.h"
#include "core/signal_state.h"
#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::ReadAll;
using testing_support::ShowActive;
using testing_support::Widget;

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QString Example(const char* name) { return QString::fromUtf8(PULSEDEX_EXAMPLES) + u'/' + name; }

class Habits : public FormTest {
 protected:
  QString PathOf(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  // A copy of an example, loaded.
  QString LoadCopy(const char* name) {
    const QString copy = PathOf(name);
    QFile::copy(Example("spi-transfer.dtx"), copy);
    dialogs_.open_answer = copy;
    Form().OnLoadData();
    return copy;
  }
  void SetDrawStep(const char* text) { Widget<QLineEdit>(Form(), "DrawStep")->setText(text); }
  std::string SavedDrawStep(const QString& path) {
    Parameters parameters;
    DiagramTables tables;
    LoadDataFile(QFile::encodeName(path).toStdString(), parameters, tables);
    return parameters.DrawStep;
  }
  QTemporaryDir dir_;
};

TEST_F(Habits, CtrlSWritesTheKnownFileAndCtrlShiftSAsks) {
  // With no file yet, Ctrl+S asks as before.
  SetDrawStep("7");
  dialogs_.save_answer = PathOf("first.dtx");
  QTest::keyClick(&Form(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs_.save_dialogs, 1);
  EXPECT_EQ(SavedDrawStep(PathOf("first.dtx")), "7");

  const QString loaded = LoadCopy("loaded.dtx");
  SetDrawStep("33");
  dialogs_.save_answer.reset();
  QTest::keyClick(&Form(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs_.save_dialogs, 1) << "no dialog for the known file";
  EXPECT_EQ(SavedDrawStep(loaded), "33");
  EXPECT_FALSE(Form().IsModified());

  // Save as: always the dialog, and the new name becomes the known file.
  SetDrawStep("44");
  dialogs_.save_answer = PathOf("copy.dtx");
  QTest::keyClick(&Form(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dialogs_.save_dialogs, 2);
  EXPECT_EQ(SavedDrawStep(PathOf("copy.dtx")), "44");
  EXPECT_EQ(SavedDrawStep(loaded), "33");
  EXPECT_EQ(Form().CurrentFile(), PathOf("copy.dtx"));
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(Habits, ReplacingAnotherFileIsAskedAndNetKeepsIt) {
  const QString known = LoadCopy("known.dtx");
  Form().OnBuild();
  const QByteArray other_bytes = "someone else's file";
  const struct {
    const char* name;
    bool picture;
    const char* target;  // in the folder; empty: the known file
    bool yes;
    bool asked;
    bool replaced;
  } cases[] = {
      {"the known file itself", false, "", false, false, true},
      {"another data file, Нет", false, "other.dtx", false, true, false},
      {"another data file, Да", false, "other.dtx", true, true, true},
      {"a new name", false, "new.dtx", false, false, true},
      {"a picture over another file, Нет", true, "other.png", false, true, false},
      {"a picture over another file, Да", true, "other.png", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = *c.target ? PathOf(c.target) : known;
    if (*c.target && QString::fromUtf8(c.target) != Q("new.dtx")) Write(target, other_bytes);
    const QByteArray before = ReadAll(target);
    dialogs_.questions.clear();
    dialogs_.yes_no_answer = c.yes;
    dialogs_.save_answer = target;
    SetDrawStep(c.replaced ? "55" : "66");
    c.picture ? Form().OnSavePicture() : Form().OnSaveDataAs();
    ASSERT_EQ(dialogs_.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(dialogs_.questions[0],
                Q("Файл ") + QFileInfo(target).fileName() + Q(" уже существует. Заменить его?"));
    }
    EXPECT_EQ(ReadAll(target) != before, c.replaced);
    if (!c.picture && c.replaced) {
      EXPECT_EQ(Form().CurrentFile(), target);
    }
  }
  // The picture file just written is replaced again without a question.
  dialogs_.questions.clear();
  Form().OnSavePicture();
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_TRUE(dialogs_.errors.empty());
}

// --- What comes back after a restart -----------------------------------------------------------

class Restart : public Habits {
 protected:
  void SetUp() override {
    Habits::SetUp();
    settings_ = std::make_unique<QSettings>(PathOf("pulsedex.conf"), QSettings::IniFormat);
    Form().UseSettings(settings_.get());
  }
  // Quits the window as the user does and starts a new one on the same settings file.
  void RestartWindow() {
    ASSERT_TRUE(Form().close());
    form_.reset();
    settings_ = std::make_unique<QSettings>(PathOf("pulsedex.conf"), QSettings::IniFormat);
    form_ = std::make_unique<MainWindow>(dialogs_);
    Form().UseSettings(settings_.get());
    ShowActive(Form());
  }
  QStringList MenuTexts() {
    QStringList texts;
    for (QAction* action : Widget<QMenu>(Form(), "RecentFilesMenu")->actions()) {
      if (action->isVisible() && !action->isSeparator()) texts << action->text();
    }
    return texts;
  }
  std::unique_ptr<QSettings> settings_;
};

TEST_F(Restart, RecentFilesComeBackNumberedAndGoneOnesLeaveWithAMessage) {
  EXPECT_FALSE(Widget<QMenu>(Form(), "RecentFilesMenu")->menuAction()->isEnabled());
  const QString loaded = LoadCopy("a&b.dtx");
  dialogs_.save_answer = PathOf("saved.dtx");
  Form().OnSaveDataAs();
  RestartWindow();
  EXPECT_EQ(Form().Recent().Files(), (QStringList{PathOf("saved.dtx"), loaded}));
  const QStringList texts = MenuTexts();
  ASSERT_EQ(texts.size(), 3);  // two files and the command that clears the list
  EXPECT_TRUE(texts[0].startsWith(Q("&1 ")) && texts[0].endsWith(Q("saved.dtx")));
  EXPECT_TRUE(texts[1].startsWith(Q("&2 ")) && texts[1].endsWith(Q("a&&b.dtx")));
  EXPECT_EQ(texts[2], Q("&Очистить список"));

  // Choosing one opens it and puts it first.
  Widget<QAction>(Form(), "RecentFile2")->trigger();
  EXPECT_EQ(Form().CurrentFile(), loaded);
  EXPECT_EQ(Form().Recent().Files().front(), loaded);

  // One that is gone leaves the list with a message.
  QFile::remove(PathOf("saved.dtx"));
  Widget<QAction>(Form(), "RecentFile2")->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(Q("не найден")));
  EXPECT_EQ(Form().Recent().Files(), QStringList{loaded});
  EXPECT_EQ(Form().CurrentFile(), loaded);

  // At most nine, newest first, each file once.
  for (int i = 0; i < 12; ++i) Form().Recent().Add(PathOf("f") + QString::number(i % 10));
  EXPECT_EQ(Form().Recent().Files().size(), RecentFiles::kMostFiles);
  EXPECT_EQ(Form().Recent().Files().front(), PathOf("f1"));
  EXPECT_EQ(Form().Recent().Files().count(PathOf("f1")), 1);
  EXPECT_TRUE(MenuTexts()[8].startsWith(Q("&9 ")));

  Widget<QAction>(Form(), "ClearRecentFilesAction")->trigger();
  RestartWindow();
  EXPECT_TRUE(Form().Recent().Files().isEmpty());
  EXPECT_FALSE(Widget<QMenu>(Form(), "RecentFilesMenu")->menuAction()->isEnabled());
}

TEST_F(Restart, TheWindowsPlaceSizeAndZoomComeBackButNotAPlaceOffEveryScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect place(screen.left() + 40, screen.top() + 30, 900, 640);
  Form().setGeometry(place);
  Form().OnZoomIn();
  const double zoom = Widget<DiagramImage>(Form(), "Diagram")->Zoom();
  ASSERT_NE(zoom, 1.0);
  RestartWindow();
  EXPECT_EQ(Form().geometry(), place);
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), zoom);

  // A monitor unplugged since: the size stays, the place is the window's own.
  const QPoint own = MainWindow(dialogs_).pos();
  Form().UseSettings(nullptr);  // this run keeps nothing at its end
  settings_->setValue("window/geometry", QRect(screen.right() + 5000, 200, 910, 650));
  settings_->setValue("window/zoom", 1e9);  // and a zoom the view does not offer
  RestartWindow();
  EXPECT_EQ(Form().size(), QSize(910, 650));
  EXPECT_EQ(Form().pos(), own);
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), 1.0);
}

// --- Clipboard ---------------------------------------------------------------------------------

TEST_F(Habits, CopyOffersTheBitmapAndBothVectorPictures) {
  LoadCopy("c.dtx");
  Form().OnBuild();
  Form().OnCopy();
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->hasImage());
  EXPECT_TRUE(copied->hasFormat(Q("image/svg+xml")));
  EXPECT_TRUE(copied->hasFormat(Q("application/pdf")));
  EXPECT_TRUE(copied->data(Q("application/pdf")).startsWith("%PDF"));
  EXPECT_TRUE(copied->data(Q("image/svg+xml")).contains("<svg"));
}

// --- Printing ---------------------------------------------------------------------------------

// A page of a PDF file as pixels at 96 dots an inch, without smoothing, so that a line is where
// the page puts it.
QImage Rasterise(const QString& pdf, const QString& prefix) {
  QProcess tool;
  tool.start(Q("pdftoppm"), {Q("-r"), Q("96"), Q("-aa"), Q("no"), Q("-aaVector"), Q("no"),
                             Q("-singlefile"), Q("-png"), pdf, prefix});
  if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
  return QImage(prefix + Q(".png")).convertToFormat(QImage::Format_RGB32);
}

QRect Ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(row[x]) < 128) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// The ink pixels of `a` with no ink of `b` at most one pixel away.
int Stray(const QImage& a, const QImage& b) {
  const auto ink = [](const QImage& image, int x, int y) {
    return image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128;
  };
  int stray = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (!ink(a, x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) near = ink(b, x + dx, y + dy);
      }
      stray += !near;
    }
  }
  return stray;
}

TEST_F(Habits, PrintingPutsThePdfPicturesDrawingOnThePage) {
  if (QStandardPaths::findExecutable(Q("pdftoppm")).isEmpty()) GTEST_SKIP() << "no pdftoppm";
  // Before a build there is nothing to print: a message, no dialog.
  dialogs_.print_to_pdf = PathOf("none.pdf");
  Form().OnPrint();
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_FALSE(QFile::exists(PathOf("none.pdf")));

  LoadCopy("p.dtx");
  Form().OnBuild();
  dialogs_.save_answer = PathOf("export.pdf");
  Form().OnSavePicture();
  const QImage exported = Rasterise(PathOf("export.pdf"), PathOf("export"));
  ASSERT_FALSE(exported.isNull());
  const QRect exported_ink = Ink(exported);

  // The page printed through the print dialog with the size chosen there.
  const auto print = [this](const char* name, bool actual_size) {
    dialogs_.print_to_pdf = PathOf(name) + Q(".pdf");
    dialogs_.print_actual_size = actual_size;
    Form().OnPrint();
    return Rasterise(PathOf(name) + Q(".pdf"), PathOf(name));
  };

  // At the natural size the page holds the same drawing, pixel for pixel.
  const QImage actual = print("actual", true);
  ASSERT_FALSE(actual.isNull());
  const QRect actual_ink = Ink(actual);
  ASSERT_EQ(actual_ink.size(), exported_ink.size());
  // A slanted edge may step a pixel off where the page's margin is not a whole pixel.
  const int stray = Stray(actual.copy(actual_ink), exported.copy(exported_ink)) +
                    Stray(exported.copy(exported_ink), actual.copy(actual_ink));
  EXPECT_EQ(stray, 0);

  // Fitted, it fills the printable width or height of the page; the preview draws the same.
  const QImage fitted = print("fit", false);
  ASSERT_FALSE(fitted.isNull());
  const QRect fitted_ink = Ink(fitted);
  const double grown = double(fitted_ink.width()) / exported_ink.width();
  EXPECT_GT(grown, 1.1);
  EXPECT_NEAR(double(fitted_ink.height()) / exported_ink.height(), grown, 0.05);
  dialogs_.print_to_pdf = PathOf("preview.pdf");
  Form().OnPrintPreview();
  EXPECT_EQ(dialogs_.previews, 1);
  EXPECT_EQ(Ink(Rasterise(PathOf("preview.pdf"), PathOf("preview"))), fitted_ink);
  EXPECT_TRUE(dialogs_.errors.empty());
}

// --- Help and the question boxes -------------------------------------------------------------

TEST_F(Habits, F1OpensTheHelpThatNamesEveryStateLetter) {
  QTest::keyClick(&Form(), Qt::Key_F1);
  auto* help = Widget<HelpWindow>(Form(), "HelpWindow");
  EXPECT_TRUE(help->isVisible());
  // The letters stand each in a cell of the help's table, a line of its own in the plain text.
  const QStringList lines = help->Text().split(u'\n');
  for (int byte = 0; byte < 256; ++byte) {
    const std::string letter(1, static_cast<char>(byte));
    if (StateOfLetter(letter) == SignalState::kOther) continue;
    SCOPED_TRACE(letter);
    EXPECT_TRUE(lines.contains(QString::fromLatin1(letter.c_str())));
  }
  EXPECT_TRUE(help->Text().contains(Q("%t")));
  EXPECT_TRUE(help->Text().contains(Q("pulsedex-cli")));
}

// Answers the real box that the next modal loop shows by clicking the button with `text`, and
// records the texts of all its buttons.
void ClickInNextBox(const QString& text, QStringList& buttons) {
  QTimer::singleShot(0, [text, &buttons] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    for (QAbstractButton* button : box->buttons()) {
      buttons << button->text();
      if (button->text() == text) button->click();
    }
  });
}

TEST(QuestionBoxes, ButtonsHaveKeysAndReplacingDefaultsToNet) {
  QWidget parent;
  QtDialogs dialogs;
  QStringList buttons;
  ClickInNextBox(Q("&Нет"), buttons);
  EXPECT_FALSE(dialogs.AskYesNo(&parent, Q("t"), Q("Заменить?")));
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{Q("&Да"), Q("&Нет")}));
  buttons.clear();
  ClickInNextBox(Q("&Да"), buttons);
  EXPECT_TRUE(dialogs.AskYesNo(&parent, Q("t"), Q("Заменить?")));
  buttons.clear();
  ClickInNextBox(Q("&Нет"), buttons);
  EXPECT_EQ(dialogs.AskSaveChanges(&parent, Q("t"), Q("Сохранить?")), SaveAnswer::kNo);
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{Q("&Да"), Q("&Нет"), Q("&Отмена")}));
}

TEST(PrintDialog, ItsDiagramTabChoosesTheNaturalSize) {
  QTemporaryDir dir;
  QWidget parent;
  QtDialogs dialogs;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(Q("out.pdf")));
  QString text;
  QTimer::singleShot(0, [&text] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (auto* actual = dialog->findChild<QCheckBox*>(Q("ActualSizeCheck"))) {
      text = actual->text();
      actual->setChecked(true);
    }
    dialog->accept();
  });
  bool actual_size = false;
  EXPECT_TRUE(dialogs.ExecutePrint(&parent, printer, actual_size));
  EXPECT_EQ(text, Q("&Натуральная величина (100 %)"));
  EXPECT_TRUE(actual_size);
}

TEST(FileDialogHistory, OffersTheRecentFilesFolders) {
  QTemporaryDir dir;
  // The dialog keeps its history in the user's settings: here, in the test's own folder.
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, dir.path());
  }
  const auto restore = qScopeGuard([] {
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, own);
    }
  });
  QWidget parent;
  QtDialogs dialogs;
  FileDialogSettings settings;
  settings.recent_folders = {dir.path()};
  QStringList history;
  QTimer::singleShot(0, [&history] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    history = dialog->history();
    dialog->reject();
  });
  EXPECT_FALSE(dialogs.ExecuteOpen(&parent, settings));
  EXPECT_TRUE(history.contains(dir.path()));
}

}  // namespace
}  // namespace pulsedex::app
