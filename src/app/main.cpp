// SPDX-License-Identifier: MIT
#include "app/main.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/about.h"
#include "app/diagram_image.h"
#include "app/string_grid.h"
#include "app/window_font.h"
#include "core/data_file.h"
#include "core/diagram_drawing.h"
#include "core/error.h"
#include "render/bitmap_writer.h"

namespace pulsedex::app {

TForm1* Form1 = nullptr;

namespace {

constexpr int kGroupDesignHeight = 477;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect rect) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Labels size themselves to their caption, as the form's labels do.
  rect.setWidth(std::max(rect.width(), label->sizeHint().width()));
  label->setGeometry(rect);
  return label;
}

QLineEdit* MakeField(QWidget* parent, const char* name, const QString& text, QRect rect) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setGeometry(rect);
  return field;
}

}  // namespace

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

QString ErrorBoxText(const std::string& message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += u'.';
  return text;
}

std::string DecimalSeparator() { return QLocale::system().decimalPoint().toStdString(); }

TForm1::TForm1(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Pulsedex - Построение временных диаграмм"));
  setFont(WindowFont());

  // The menu.
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  file_menu_ = MainMenu1->addMenu(QStringLiteral("Файл"));
  N1 = file_menu_->menuAction();
  N2 = file_menu_->addAction(QStringLiteral("Новая диаграмма"));
  N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  N3 = file_menu_->addAction(QStringLiteral("Загрузить данные"));
  N3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  N4 = file_menu_->addAction(QStringLiteral("Сохранить данные"));
  N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  N5 = file_menu_->addAction(QStringLiteral("Сохранить диаграмму"));
  N6 = file_menu_->addAction(QStringLiteral("Выход"));
  diagram_menu_ = MainMenu1->addMenu(QStringLiteral("Диаграмма"));
  N7 = diagram_menu_->menuAction();
  N9 = diagram_menu_->addAction(QStringLiteral("Построить диаграмму"));
  N11 = diagram_menu_->addAction(QStringLiteral("Копировать"));
  help_menu_ = MainMenu1->addMenu(QStringLiteral("?"));
  N8 = help_menu_->menuAction();
  N10 = help_menu_->addAction(QStringLiteral("О программе..."));
  const std::pair<QAction*, const char*> names[] = {
      {N1, "N1"}, {N2, "N2"}, {N3, "N3"}, {N4, "N4"},   {N5, "N5"},  {N6, "N6"},
      {N7, "N7"}, {N8, "N8"}, {N9, "N9"}, {N10, "N10"}, {N11, "N11"}};
  for (const auto& [action, name] : names) action->setObjectName(QString::fromLatin1(name));
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
  connect(N3, &QAction::triggered, this, &TForm1::N3Click);
  connect(N4, &QAction::triggered, this, &TForm1::N4Click);
  connect(N5, &QAction::triggered, this, &TForm1::N5Click);
  connect(N6, &QAction::triggered, this, &TForm1::N6Click);
  connect(N9, &QAction::triggered, this, &TForm1::N9Click);
  connect(N11, &QAction::triggered, this, &TForm1::N11Click);
  connect(N10, &QAction::triggered, this, &TForm1::N10Click);

  // The two tabs.
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  setCentralWidget(PageControl1);
  TabSheet1 = new QWidget();
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget();
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet1, QStringLiteral("Данные"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Диаграмма"));
  TabSheet1->installEventFilter(this);
  TabSheet2->installEventFilter(this);

  Diagram = new DiagramImage(TabSheet2);
  auto* diagram_layout = new QVBoxLayout(TabSheet2);
  diagram_layout->setContentsMargins(0, 0, 0, 0);
  diagram_layout->addWidget(Diagram);

  // The data tab.
  GroupBox1 = new QGroupBox(QStringLiteral("Данные для диаграммы"), TabSheet1);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(0, 0, 796, kGroupDesignHeight);
  GroupBox1->installEventFilter(this);
  QWidget* box = GroupBox1;

  Signals = new StringGrid(tables_.Signals, GridOptions{.col_moving = true}, box);
  Signals->setObjectName(QStringLiteral("Signals"));
  Signals->SetHint(QStringLiteral(
      "В первой строке задается время, в остальных - сигналы, если в данный момент времени "
      "сигнал не меняется, то это поле можно оставить пустым"));
  Label2 = MakeLabel(box, "Label2", QStringLiteral("Обозначения: (%t - разница во времени)"),
                     QRect(4, 176, 203, 13));
  Timings = new StringGrid(tables_.Timings, GridOptions{}, box);
  Timings->setObjectName(QStringLiteral("Timings"));
  Label3 = MakeLabel(box, "Label3", QStringLiteral("Комментарии:"), QRect(4, 320, 73, 13));
  Comments = new StringGrid(tables_.Comments, GridOptions{.range_select = true}, box);
  Comments->setObjectName(QStringLiteral("Comments"));
  StartButton = new QPushButton(QStringLiteral("Построить диаграмму"), box);
  StartButton->setObjectName(QStringLiteral("StartButton"));
  StartButton->setAutoDefault(true);
  StartButton->setDefault(true);
  Label4 = MakeLabel(box, "Label4", QStringLiteral("Масштаб"), QRect(8, 20, 46, 13));
  Label5 = MakeLabel(box, "Label5", QStringLiteral("Конечное время"), QRect(140, 20, 83, 13));
  Scale = MakeField(box, "Scale", QStringLiteral("2"), QRect(64, 16, 53, 21));
  DrawEndTime = MakeField(box, "DrawEndTime", QStringLiteral("100"), QRect(236, 12, 53, 21));
  Label6 = MakeLabel(box, "Label6", QStringLiteral("Сигналы: (тип: M - шина, S - один сигнал)"),
                     QRect(4, 44, 207, 13));
  DrawStep = MakeField(box, "DrawStep", QStringLiteral("20"), QRect(388, 12, 53, 21));
  Label1 = MakeLabel(box, "Label1", QStringLiteral("Цена деления"), QRect(308, 20, 71, 13));

  placements_ = {
      {Signals, QRect(4, 64, 780, 109), false, true},
      {Label2, Label2->geometry(), true, false},
      {Timings, QRect(4, 194, 780, 127), true, false},
      {Label3, Label3->geometry(), true, false},
      {Comments, QRect(4, 335, 780, 110), true, false},
      {StartButton, QRect(52, 450, 680, 21), true, false},
  };
  for (const Placement& p : placements_) p.widget->setGeometry(p.design);

  // Tab order: the tables, the button, the fields.
  setTabOrder(Signals, Timings);
  setTabOrder(Timings, Comments);
  setTabOrder(Comments, StartButton);
  setTabOrder(StartButton, Scale);
  setTabOrder(Scale, DrawEndTime);
  setTabOrder(DrawEndTime, DrawStep);

  // The grids commit through the editing rules.
  Signals->SetCommitHandler(
      [this](int32_t c, int32_t r, const std::string& v) { SignalsSetEditText(c, r, v); });
  Timings->SetCommitHandler(
      [this](int32_t c, int32_t r, const std::string& v) { TimingsSetEditText(c, r, v); });
  Comments->SetCommitHandler(
      [this](int32_t c, int32_t r, const std::string& v) { CommentsSetEditText(c, r, v); });

  // The build command: the button, and Enter in a parameter field (the default button).
  connect(StartButton, &QPushButton::clicked, this, &TForm1::StartButtonClick);
  for (QLineEdit* field : {Scale, DrawEndTime, DrawStep}) {
    connect(field, &QLineEdit::returnPressed, this, &TForm1::StartButtonClick);
  }

  OpenDialog1.filter = QStringLiteral("Файлы временных диаграмм (*.DTX)|*.dtx|Все файлы (*.*)|*.*");
  OpenDialog1.default_ext = QStringLiteral("dtx");
  SaveDialog1 = OpenDialog1;
  SavePictureDialog1.filter = QStringLiteral(
      "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|"
      "Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");

  // The window: client area 792 x 505 below the menu, at (192, 133).
  resize(792, 505 + MainMenu1->sizeHint().height());
  move(192, 133);
  PageControl1->setCurrentIndex(0);
  Signals->setFocus(Qt::OtherFocusReason);

  FormCreate();
}

TForm1::~TForm1() {
  // The grids hold references to tables_, which goes before the base class deletes children.
  delete PageControl1;
  if (Form1 == this) Form1 = nullptr;
}

Parameters TForm1::CurrentParameters() const {
  return Parameters{Scale->text().toStdString(), DrawEndTime->text().toStdString(),
                    DrawStep->text().toStdString()};
}

void TForm1::TablesChanged() {
  Signals->SyncFromTable();
  Timings->SyncFromTable();
  Comments->SyncFromTable();
}

void TForm1::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    dialogs_.ShowError(this, ApplicationTitle(), ErrorBoxText(error.what()));
  }
}

bool TForm1::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (object == TabSheet1) {
      // GroupBox1 is aligned to the left edge, takes the page's height and keeps its width.
      GroupBox1->setGeometry(0, 0, 796, TabSheet1->height());
    } else if (object == GroupBox1) {
      const int change = GroupBox1->height() - kGroupDesignHeight;
      for (const Placement& p : placements_) {
        QRect r = p.design;
        if (p.stretches) r.setHeight(std::max(0, r.height() + change));
        if (p.follows_bottom) r.moveTop(r.top() + change);
        p.widget->setGeometry(r);
      }
    }
  }
  return QMainWindow::eventFilter(object, event);
}

void TForm1::closeEvent(QCloseEvent* event) { event->accept(); }

// --- The tables ------------------------------------------------------------------------------

void TForm1::ResetTables() {
  pulsedex::ResetTables(tables_);
  TablesChanged();
}

void TForm1::SignalsSetEditText(int col, int row, const std::string& value) {
  CommitEdit(tables_, TableId::kSignals, col, row, value);
}

void TForm1::TimingsSetEditText(int col, int row, const std::string& value) {
  CommitEdit(tables_, TableId::kTimings, col, row, value);
}

void TForm1::CommentsSetEditText(int col, int row, const std::string& value) {
  CommitEdit(tables_, TableId::kComments, col, row, value);
}

// --- The window and its menu ------------------------------------------------------------------

void TForm1::FormCreate() { ResetTables(); }

void TForm1::N2Click() {
  RunCommand([this] { ResetTables(); });
}

void TForm1::N6Click() {
  close();
  QCoreApplication::quit();
}

void TForm1::N10Click() {
  RunCommand([this] {
    if (AboutBox == nullptr) AboutBox = new TAboutBox(this);
    dialogs_.ExecModal(AboutBox);
  });
}

// --- The build command ---------------------------------------------------------------------

void TForm1::UpdateDiagramArea() {
  // Both pages are laid out to the tab's client area; the current one has its size now.
  if (QWidget* page = PageControl1->currentWidget()) Diagram->SetLaidOutSize(page->size());
}

void TForm1::StartButtonClick() {
  RunCommand([this] { Build(); });
}

void TForm1::N9Click() { StartButtonClick(); }

void TForm1::Build() {
  UpdateDiagramArea();
  render::RasterCanvas& surface = Diagram->Surface();
  const Parameters parameters = CurrentParameters();
  const DiagramDrawing drawing(tables_, parameters, DecimalSeparator(), surface, *this);
  // Steps 1 to 3: E, W and H (conversion errors leave everything as it was).
  const DiagramDrawing::SurfaceNeed need = drawing.MeasureSurfaceNeed();
  // Step 4: the surface is made on first need with the control's size.
  if (!surface.HasSurface()) {
    surface.SetSize(std::max(1, Diagram->ControlWidth()), std::max(1, Diagram->ControlHeight()));
  }
  // Steps 5 and 6: the control, then the surface (the page follows the layout).
  if (need.width > Diagram->ControlWidth()) {
    Diagram->SetControlWidth(need.width);
    surface.SetSize(need.width, surface.Height());
  }
  if (need.height > Diagram->ControlHeight()) {
    Diagram->SetControlHeight(need.height);
    surface.SetSize(surface.Width(), need.height);
  }
  tables_.DiagramBuilt = true;       // step 7
  DiagramPaint();                    // step 8
  PageControl1->setCurrentIndex(1);  // step 9, only after a pass that did not fail
}

void TForm1::DiagramPaint() {
  if (!tables_.DiagramBuilt) return;
  Diagram->update();  // whatever the pass draws before a failure is shown too
  const Parameters parameters = CurrentParameters();
  DiagramDrawing drawing(tables_, parameters, DecimalSeparator(), Diagram->Surface(), *this);
  drawing.DrawDiagram(Diagram->ControlWidth(), Diagram->ControlHeight());
}

void TForm1::ShowMessage(const std::string& text) {
  dialogs_.ShowMessage(this, ApplicationTitle(),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// --- The data file ------------------------------------------------------------------------

namespace {
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

void TForm1::N3Click() {
  RunCommand([this] { LoadData(); });
}

void TForm1::N4Click() {
  RunCommand([this] { SaveData(); });
}

void TForm1::SaveData() {
  const std::optional<QString> path = dialogs_.ExecuteSave(this, SaveDialog1);
  if (!path) return;
  SaveDataFile(LocalPath(*path), CurrentParameters(), tables_);
}

void TForm1::LoadData() {
  const std::optional<QString> path = dialogs_.ExecuteOpen(this, OpenDialog1);
  if (!path) return;
  // The file is read and checked whole before anything changes.
  Parameters parameters = CurrentParameters();
  LoadDataFile(LocalPath(*path), parameters, tables_);
  Scale->setText(FromUtf8(parameters.Scale));
  DrawEndTime->setText(FromUtf8(parameters.DrawEndTime));
  DrawStep->setText(FromUtf8(parameters.DrawStep));
  TablesChanged();
}

// --- The picture ------------------------------------------------------------------------------

void TForm1::N5Click() {
  RunCommand([this] {
    const std::optional<QString> path = dialogs_.ExecuteSave(this, SavePictureDialog1);
    if (!path) return;
    if (!Diagram->Surface().HasSurface()) return;  // no picture yet: no file, no message
    render::WriteBitmapFile(Diagram->Surface().Image(), LocalPath(*path));
  });
}

void TForm1::N11Click() {
  RunCommand([this] {
    // Before the first build there is nothing to place; the clipboard is left as it was.
    if (!Diagram->Surface().HasSurface()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) throw ClipboardError();
    clipboard->setImage(Diagram->Surface().Image());
  });
}

}  // namespace pulsedex::app
