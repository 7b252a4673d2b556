// SPDX-License-Identifier: MIT
// Loading, saving and the picture file through the window's menu commands.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/diagram_image.h"
#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

// Drives loading, saving and the picture file through the window's own handlers, with the dialogs
// replaced by a scripted object. A test puts a path in open_answer or save_answer, calls the
// handler, and then reads the collected errors, the disk and the window. Fill supplies a small
// diagram to work on. Snapshot turns the document into one string, so that comparing it before and
// after a command shows whether that command changed anything.
class FileCommands : public FormTest {
 protected:
  QString PathOf(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  // Cells are addressed column first, then row: SetCell(3, 2, "X") lands in row 2. The rows are
  // added first so that row 2 and below can be filled.
  void Fill() {
    EditTables([](DiagramTables& t) {
      CellTable& s = t.Signals;
      s.SetRowCount(4);
      s.SetCell(3, 1, "0");
      s.SetCell(3, 0, "0");
      s.SetCell(1, 2, "Шина");
      s.SetCell(0, 2, "Шина");
      s.SetCell(2, 2, "M");
      s.SetCell(3, 2, "X");
    });
    Widget<QLineEdit>(Form(), "DrawEndTime")->setText("60");
  }
  // Everything a load or a failed command could change.
  std::string Snapshot() {
    // Reads the document behind the window, not the edit fields, so an edit shows here only once
    // it has reached the document.
    const Parameters& parameters = Form().Document().ParameterTexts();
    std::string out = parameters.Scale + "|" + parameters.DrawEndTime + "|" + parameters.DrawStep;
    for (const CellTable* t :
         {&Form().Tables().Signals, &Form().Tables().Timings, &Form().Tables().Comments}) {
      // The size goes in as well as the cells: without it a 1x2 and a 2x1 table holding a and b
      // would both give "|a|b".
      out += "#" + std::to_string(t->RowCount()) + "x" + std::to_string(t->ColCount());
      for (int r = 0; r < t->RowCount(); ++r) {
        for (int c = 0; c < t->ColCount(); ++c) out += "|" + t->Cell(c, r);
      }
    }
    return out;
  }
  // Each test gets its own fixture and so its own folder, which is deleted with its files at the
  // end.
  QTemporaryDir dir_;
};

TEST_F(FileCommands, SavedDiagramComesBackAfterANewOne) {
  Fill();
  const std::string before = Snapshot();
  dialogs_.save_answer = PathOf("d.dtx");
  Form().OnSaveData();
  ASSERT_TRUE(dialogs_.errors.empty());
  Form().OnNew();
  // Moves the end time away from the saved 60, so finding 60 again below proves that the load
  // refreshed the field.
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText("1");
  ASSERT_NE(Snapshot(), before);
  dialogs_.open_answer = PathOf("d.dtx");
  Form().OnLoadData();
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(Form().Tables().Signals.Cell(3, 2), "X");
  EXPECT_EQ(Form().Tables().Signals.Cell(1, 2), "Шина");
  EXPECT_EQ(Widget<QLineEdit>(Form(), "DrawEndTime")->text(), Q("60"));
}

// The load flag of each case picks both the dialog answer to fill and the handler to call. The
// diagram stays filled throughout, so a load that emptied it before failing would show in the
// snapshot.
TEST_F(FileCommands, FailuresShowTheirMessageAndChangeNothing) {
  Fill();
  const std::string data = std::string(PULSEDEX_CORE_TEST_DATA);
  const struct {
    const char* name;
    bool load;
    QString path;
    QString message;
  } cases[] = {
      {"missing file", true, PathOf("none.dtx"), Q("File not found.")},
      {"missing folder", true, PathOf("no/none.dtx"), Q("Invalid filename.")},
      {"malformed time", true, QString::fromStdString(data + "/errors/malformed-time.dtx"),
       Q("Invalid numeric input.")},
      {"save into a missing folder", false, PathOf("no/d.dtx"), Q("Invalid filename.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.errors.clear();
    const std::string before = Snapshot();
    (c.load ? dialogs_.open_answer : dialogs_.save_answer) = c.path;
    c.load ? Form().OnLoadData() : Form().OnSaveData();
    // Stops the test here if the count is wrong, because the next line indexes the first error.
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0].text, c.message);
    EXPECT_EQ(Snapshot(), before);
  }

  // A time the file could not hold stops the save before any file is made.
  dialogs_.errors.clear();
  EditTables([](DiagramTables& t) {
    t.Signals.SetCell(4, 1, "1.5");
    t.Signals.SetColCount(24);
  });
  dialogs_.save_answer = PathOf("bad.dtx");
  Form().OnSaveData();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(dialogs_.errors[0].text.contains(Q("1.5")));
  EXPECT_FALSE(QFile::exists(PathOf("bad.dtx")));

  // Cancelled dialogs do nothing.
  dialogs_.errors.clear();
  // An empty optional stands for a dialog the user closed without choosing a file.
  dialogs_.open_answer.reset();
  dialogs_.save_answer.reset();
  const std::string before = Snapshot();
  Form().OnLoadData();
  Form().OnSaveData();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(FileCommands, PictureIsAWholeBitmapOnlyAfterABuild) {
  dialogs_.save_answer = PathOf("before.emf");
  // With nothing built yet the command ends silently: no file and no error.
  Form().OnSavePicture();
  EXPECT_FALSE(QFile::exists(PathOf("before.emf")));
  EXPECT_TRUE(dialogs_.errors.empty());

  Fill();
  // Wider than the control: the whole surface is saved.
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText("500");
  Form().OnBuild();
  dialogs_.save_answer = PathOf("after.emf");  // the name's extension plays no part
  Form().OnSavePicture();
  QFile file(PathOf("after.emf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bmp = file.readAll();
  // Reads a little-endian 32-bit field whatever the host's byte order. Each char passes through
  // uint8_t first, since a signed char of 0x80 or more would smear its sign over the higher bytes.
  // Width 1150 is stored as 7E 04 00 00, which gives 126 + 4 * 256.
  auto u32 = [&](int at) {
    return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
           uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
  };
  const int w = Widget<DiagramImage>(Form(), "Diagram")->Surface().Width();
  const int h = Widget<DiagramImage>(Form(), "Diagram")->Surface().Height();
  EXPECT_EQ(w, 1150);
  EXPECT_EQ(bmp.left(2), QByteArray("BM"));
  EXPECT_EQ(u32(14), 40u) << "info header";
  EXPECT_EQ(u32(18), uint32_t(w));
  EXPECT_EQ(u32(22), uint32_t(h));
  // 54 is the 14-byte file header plus the 40-byte info header. Rows of 24-bit pixels are padded
  // to a multiple of four: 1150 * 3 = 3450 bytes become 3452.
  EXPECT_EQ(bmp.size(), 54 + h * ((w * 3 + 3) / 4 * 4));
  EXPECT_EQ(u32(2), uint32_t(bmp.size()));

  dialogs_.save_answer = PathOf("no/pic.bmp");
  Form().OnSavePicture();
  // The list was not cleared after the build and the good save, so a single error also shows that
  // those two reported nothing.
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("Cannot create file ") + PathOf("no/pic.bmp") + Q("."));
}

// One window takes all the files in turn, so damage left by one case would carry over into the
// next and into the final comparison.
TEST_F(FileCommands, HostileFilesEndInAMessageOrAPictureAndTheWindowGoesOn) {
  // The file object closes on return, so the bytes are on disk before the path is used for
  // loading.
  auto write = [&](const char* name, const QByteArray& bytes) {
    QFile file(PathOf(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return PathOf(name);
  };
  QByteArray garbage(1 << 20, '\0');
  uint32_t seed = 12345;
  // A fixed seed makes the same bytes on every run; the first is 0xD3. The top byte is taken
  // because the low bits of such a generator repeat after short periods.
  for (char& c : garbage) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  const QByteArray header = ";Pulsedex data file\r\nCommon data\r\n";
  // Times and slopes that wrap around 32 bits: every X stretch hatches some 10^8 marks.
  const QByteArray wrapped = header +
                             "3000000000\r\n0\r\n10\r\n\r\nSignals data:\r\n5 8\r\n1 2 3 4 \r\n"
                             "A\r\nS X0X0 \r\nB\r\nM X1X1 \r\n\r\n"
                             "Timings data:\r\n2\r\nComments data:\r\n2\r\n";
  const struct {
    const char* name;
    QByteArray bytes;
    QString load_message;   // empty when the file loads
    QString build_message;  // empty when the build draws
  } cases[] = {
      {"binary garbage", garbage, Q("Invalid numeric input."), {}},
      {"counts of 2^31 - 1",
       header + "2\r\n100\r\n20\r\n\r\nSignals data:\r\n2147483647 23\r\n",
       Q("Нельзя загрузить: таблица «Сигналы»"),
       {}},
      {"scale beyond the extended range",
       header + "1e4931\r\n100\r\n20\r\n\r\nSignals data:\r\n4 5\r\n0 \r\nA\r\nS 1 \r\n\r\n"
                "Timings data:\r\n2\r\nComments data:\r\n2\r\n",
       {},
       Q("Floating point overflow.")},
      {"wrapped times and slopes", wrapped, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.errors.clear();
    const std::string before = Snapshot();
    dialogs_.open_answer = write(c.name, c.bytes);
    Form().OnLoadData();
    if (!c.load_message.isEmpty()) {
      ASSERT_EQ(dialogs_.errors.size(), 1u);
      // Only the start is compared, as the message about a table may go on with details; build
      // messages below are compared whole.
      EXPECT_TRUE(dialogs_.errors[0].text.startsWith(c.load_message))
          << dialogs_.errors[0].text.toStdString();
      EXPECT_EQ(Snapshot(), before);
      // A refused file leaves the old diagram in place, so there is nothing of this case to build.
      continue;
    }
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
    Form().OnBuild();
    if (c.build_message.isEmpty()) {
      EXPECT_TRUE(dialogs_.errors.empty());
      EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentWidget(),
                Widget<QWidget>(Form(), "TabSheet2"));
    } else {
      // A scale of 1e4931 still fits the extended format, whose limit is about 1.19e4932, so
      // loading accepts it and the overflow appears only when the build calculates with it.
      ASSERT_EQ(dialogs_.errors.size(), 1u);
      EXPECT_EQ(dialogs_.errors[0].text, c.build_message);
    }
  }

  // Afterwards an ordinary diagram loads and draws as in a window that never saw them.
  const QString example = QString::fromUtf8(PULSEDEX_EXAMPLES) + "/sram-read.dtx";
  // Declared before the window that uses it, so it is destroyed after that window.
  testing_support::FakeDialogs fresh_dialogs;
  MainWindow fresh(fresh_dialogs);
  fresh.show();
  for (auto [form, dialogs] : {std::pair{&Form(), &dialogs_}, std::pair{&fresh, &fresh_dialogs}}) {
    dialogs->errors.clear();
    dialogs->open_answer = example;
    form->OnLoadData();
    Widget<QTabWidget>(*form, "PageControl1")
        ->setCurrentWidget(Widget<QWidget>(*form, "TabSheet2"));
    form->OnBuild();
    EXPECT_TRUE(dialogs->errors.empty());
  }
  // The surfaces may differ in size (one was made before its tab was ever shown).
  const QImage& mine = Widget<DiagramImage>(Form(), "Diagram")->Surface().Image();
  const QImage& theirs = Widget<DiagramImage>(fresh, "Diagram")->Surface().Image();
  // Both rectangles start at the origin, so the overlap takes the smaller width and the smaller
  // height. Images of unequal size never compare equal, hence the cropping.
  const QRect common = mine.rect() & theirs.rect();
  EXPECT_TRUE(mine.copy(common) == theirs.copy(common));
}

}  // namespace
}  // namespace pulsedex::app
