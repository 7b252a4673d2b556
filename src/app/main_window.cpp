// SPDX-License-Identifier: MIT
#include "app/main_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

#include "app/about_dialog.h"
#include "app/diagram_image.h"
#include "app/string_grid.h"
#include "app/table_commands.h"
#include "app/window_font.h"
#include "core/data_file.h"
#include "core/diagram_drawing.h"
#include "core/error.h"
#include "render/bitmap_writer.h"
#include "render/picture.h"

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
  const std::string text = MessageWithFullStop(message);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
  edit_menu_ = MainMenu1->addMenu(QStringLiteral("Правка"));
  undo_action_ = edit_menu_->addAction(QStringLiteral("Отменить"));
  undo_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redo_action_ = edit_menu_->addAction(QStringLiteral("Повторить"));
  redo_action_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  diagram_menu_ = MainMenu1->addMenu(QStringLiteral("Диаграмма"));
  N7 = diagram_menu_->menuAction();
  N9 = diagram_menu_->addAction(QStringLiteral("Построить диаграмму"));
  N11 = diagram_menu_->addAction(QStringLiteral("Копировать"));
  zoom_in_action_ = diagram_menu_->addAction(QStringLiteral("Крупнее"));
  zoom_in_action_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoom_out_action_ = diagram_menu_->addAction(QStringLiteral("Мельче"));
  zoom_out_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  zoom_reset_action_ = diagram_menu_->addAction(QStringLiteral("Исходный размер"));
  zoom_reset_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  help_menu_ = MainMenu1->addMenu(QStringLiteral("?"));
  N8 = help_menu_->menuAction();
  N10 = help_menu_->addAction(QStringLiteral("О программе..."));
  const std::pair<QAction*, const char*> names[] = {
      {N1, "N1"}, {N2, "N2"}, {N3, "N3"}, {N4, "N4"},   {N5, "N5"},  {N6, "N6"},
      {N7, "N7"}, {N8, "N8"}, {N9, "N9"}, {N10, "N10"}, {N11, "N11"}};
  for (const auto& [action, name] : names) action->setObjectName(QString::fromLatin1(name));
  const std::pair<QObject*, const char*> new_names[] = {{edit_menu_, "EditMenu"},
                                                        {undo_action_, "UndoAction"},
                                                        {redo_action_, "RedoAction"},
                                                        {zoom_in_action_, "ZoomInAction"},
                                                        {zoom_out_action_, "ZoomOutAction"},
                                                        {zoom_reset_action_, "ZoomResetAction"}};
  for (const auto& [object, name] : new_names) object->setObjectName(QString::fromLatin1(name));
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
  connect(N3, &QAction::triggered, this, &TForm1::N3Click);
  connect(N4, &QAction::triggered, this, &TForm1::N4Click);
  connect(N5, &QAction::triggered, this, &TForm1::N5Click);
  connect(N6, &QAction::triggered, this, &TForm1::N6Click);
  connect(N9, &QAction::triggered, this, &TForm1::N9Click);
  connect(N11, &QAction::triggered, this, &TForm1::N11Click);
  connect(N10, &QAction::triggered, this, &TForm1::N10Click);
  connect(undo_action_, &QAction::triggered, this, &TForm1::OnUndo);
  connect(redo_action_, &QAction::triggered, this, &TForm1::OnRedo);
  connect(zoom_in_action_, &QAction::triggered, this, &TForm1::OnZoomIn);
  connect(zoom_out_action_, &QAction::triggered, this, &TForm1::OnZoomOut);
  connect(zoom_reset_action_, &QAction::triggered, this, &TForm1::OnZoomReset);

  undo_stack_ = new QUndoStack(this);
  connect(undo_stack_, &QUndoStack::canUndoChanged, undo_action_, &QAction::setEnabled);
  connect(undo_stack_, &QUndoStack::canRedoChanged, redo_action_, &QAction::setEnabled);
  connect(undo_stack_, &QUndoStack::cleanChanged, this, [this] { UpdateCaption(); });
  undo_action_->setEnabled(false);
  redo_action_->setEnabled(false);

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

  // The picture scrolls when the surface is larger than the page.
  diagram_scroll_ = new QScrollArea(TabSheet2);
  diagram_scroll_->setObjectName(QStringLiteral("DiagramScroll"));
  diagram_scroll_->setFrameShape(QFrame::NoFrame);
  diagram_scroll_->setWidgetResizable(false);
  diagram_scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Diagram = new DiagramImage();
  diagram_scroll_->setWidget(Diagram);
  diagram_scroll_->viewport()->installEventFilter(this);
  auto* diagram_layout = new QVBoxLayout(TabSheet2);
  diagram_layout->setContentsMargins(0, 0, 0, 0);
  diagram_layout->addWidget(diagram_scroll_);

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

  // The grids commit through the editing rules; what they change is recorded for undo.
  for (StringGrid* grid : {Signals, Timings, Comments}) {
    grid->SetChangeRecorder(
        [this](const std::function<void()>& change) { RecordTablesChange(false, change); });
  }
  for (QLineEdit* field : {Scale, DrawEndTime, DrawStep}) {
    connect(field, &QLineEdit::textEdited, this, [this] {
      fields_dirty_ = true;
      UpdateCaption();
    });
  }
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
      "Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|"
      "PNG (*.png)|*.png|SVG (*.svg)|*.svg|PDF (*.pdf)|*.pdf");

  // A data file dropped anywhere on the window loads, whatever widget is under the pointer.
  setAcceptDrops(true);
  qApp->installEventFilter(this);

  // The window: client area 792 x 505 below the menu, at (192, 133).
  resize(792, 505 + MainMenu1->sizeHint().height());
  move(192, 133);
  PageControl1->setCurrentIndex(0);
  Signals->setFocus(Qt::OtherFocusReason);

  FormCreate();
  undo_parameters_ = CurrentParameters();
}

TForm1::~TForm1() {
  // Widgets being deleted below still send events through this window's filters.
  destroying_ = true;
  qApp->removeEventFilter(this);
  // The history empties itself as it goes and signals that; the caption handler must not run on
  // a window already half gone.
  undo_stack_->disconnect(this);
  delete undo_stack_;
  undo_stack_ = nullptr;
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

namespace {

// The first local file of a drag, when it carries one.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

bool TForm1::eventFilter(QObject* object, QEvent* event) {
  if (destroying_) return false;
  const QEvent::Type type = event->type();
  if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->window() == this && HandleDragEvent(event)) return true;
    return QMainWindow::eventFilter(object, event);
  }
  if (diagram_scroll_ != nullptr && object == diagram_scroll_->viewport() &&
      type == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      const int steps = wheel->angleDelta().y() / 120;
      for (int i = 0; i < steps; ++i) OnZoomIn();
      for (int i = 0; i > steps; --i) OnZoomOut();
      return true;
    }
  }
  if (type == QEvent::Resize) {
    if (object == TabSheet1) {
      // GroupBox1 is aligned to the left edge, takes the page's height and keeps its width.
      GroupBox1->setGeometry(0, 0, 796, TabSheet1->height());
    } else if (object == TabSheet2 && diagram_scroll_ != nullptr) {
      LayOutDiagramPage();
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

bool TForm1::HandleDragEvent(QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const QString file = DroppedFile(drop->mimeData());
  if (file.isEmpty()) return false;
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  // The load asks and may show boxes: after the drag has ended, not inside it.
  if (event->type() == QEvent::Drop) {
    QMetaObject::invokeMethod(
        this, [this, file] { OpenFile(file); }, Qt::QueuedConnection);
  }
  return true;
}

void TForm1::LayOutDiagramPage() {
  // The page of the tab control the window was designed with is 8 pixels narrower and 28 lower
  // than the control; Qt's frame takes less, so the rest is margin and the visible area keeps
  // the designed 784 x 477 in a window of the designed size.
  const QSize visible = PageControl1->size() - QSize(8, 28);
  const int spare_w = std::max(0, TabSheet2->width() - visible.width());
  const int spare_h = std::max(0, TabSheet2->height() - visible.height());
  TabSheet2->layout()->setContentsMargins(spare_w / 2, 0, spare_w - spare_w / 2, spare_h);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (MayDiscardChanges()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool TForm1::IsModified() const { return fields_dirty_ || !undo_stack_->isClean(); }

void TForm1::UpdateCaption() {
  const QString title = QStringLiteral("Pulsedex - Построение временных диаграмм");
  if (current_file_.isEmpty()) {
    setWindowTitle(title);
    return;
  }
  const QString mark = IsModified() ? QStringLiteral("*") : QString();
  setWindowTitle(QFileInfo(current_file_).fileName() + mark + QStringLiteral(" - ") + title);
}

void TForm1::MarkClean(const QString& file) {
  current_file_ = file;
  fields_dirty_ = false;
  undo_stack_->setClean();
  UpdateCaption();
}

bool TForm1::MayDiscardChanges() {
  if (!IsModified()) return true;
  switch (dialogs_.AskSaveChanges(this, ApplicationTitle(),
                                  QStringLiteral("Сохранить изменения в диаграмме?"))) {
    case SaveAnswer::kYes:
      return SaveData(true);
    case SaveAnswer::kNo:
      return true;
    case SaveAnswer::kCancel:
      break;
  }
  return false;
}

// --- Undo ----------------------------------------------------------------------------------

void TForm1::ShowParameters(const Parameters& parameters) {
  const auto text = [](const std::string& t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
  };
  Scale->setText(text(parameters.Scale));
  DrawEndTime->setText(text(parameters.DrawEndTime));
  DrawStep->setText(text(parameters.DrawStep));
}

void TForm1::RecordCommit(TableId table, int col, int row, const std::string& value) {
  if (tables_.Table(table).Cell(col, row) == value) {
    // The editor left a cell it did not change: the rule may copy a label into a header, but
    // that is no edit of the user's and no step to undo.
    CommitEdit(tables_, table, col, row, value);
    return;
  }
  EditState before = CaptureEditState(tables_, table, col, row);
  CommitEdit(tables_, table, col, row, value);
  EditState after = CaptureEditState(tables_, table, col, row);
  if (before == after) return;  // a departure that changed nothing is no step
  StringGrid* grid = table == TableId::kSignals   ? Signals
                     : table == TableId::kTimings ? Timings
                                                  : Comments;
  undo_stack_->push(new CellEditCommand(
      tables_, [this](const Parameters*) { TablesChanged(); }, grid->VisitId(), std::move(before),
      std::move(after)));
  UpdateCaption();
}

void TForm1::RecordTablesChange(bool parameters, const std::function<void()>& change) {
  if (parameters) undo_parameters_ = CurrentParameters();
  TablesSnapshotCommand::State before{tables_, undo_parameters_};
  change();
  if (parameters) undo_parameters_ = CurrentParameters();
  TablesSnapshotCommand::State after{tables_, undo_parameters_};
  undo_stack_->push(new TablesSnapshotCommand(
      tables_, parameters ? &undo_parameters_ : nullptr,
      [this](const Parameters* shown) {
        if (shown != nullptr) ShowParameters(*shown);
        TablesChanged();
      },
      std::move(before), std::move(after)));
  UpdateCaption();
}

void TForm1::OnUndo() {
  // A new stay in a cell after an undo must not merge with the steps before it.
  for (StringGrid* grid : {Signals, Timings, Comments}) grid->EndVisit();
  undo_stack_->undo();
  UpdateCaption();
}

void TForm1::OnRedo() {
  for (StringGrid* grid : {Signals, Timings, Comments}) grid->EndVisit();
  undo_stack_->redo();
  UpdateCaption();
}

// --- The view of the diagram -----------------------------------------------------------------

void TForm1::OnZoomIn() { Diagram->SetZoom(DiagramImage::NextZoom(Diagram->Zoom(), +1)); }
void TForm1::OnZoomOut() { Diagram->SetZoom(DiagramImage::NextZoom(Diagram->Zoom(), -1)); }
void TForm1::OnZoomReset() { Diagram->SetZoom(1.0); }

// --- The tables ------------------------------------------------------------------------------

void TForm1::ResetTables() {
  pulsedex::ResetTables(tables_);
  TablesChanged();
}

void TForm1::SignalsSetEditText(int col, int row, const std::string& value) {
  RecordCommit(TableId::kSignals, col, row, value);
}

void TForm1::TimingsSetEditText(int col, int row, const std::string& value) {
  RecordCommit(TableId::kTimings, col, row, value);
}

void TForm1::CommentsSetEditText(int col, int row, const std::string& value) {
  RecordCommit(TableId::kComments, col, row, value);
}

// --- The window and its menu ------------------------------------------------------------------

void TForm1::FormCreate() { ResetTables(); }

void TForm1::N2Click() {
  if (!MayDiscardChanges()) return;
  RunCommand([this] {
    RecordTablesChange(false, [this] { ResetTables(); });
    MarkClean(QString());
  });
}

void TForm1::N6Click() {
  if (close()) QCoreApplication::quit();
}

void TForm1::N10Click() {
  RunCommand([this] {
    if (AboutBox == nullptr) AboutBox = new TAboutBox(this);
    dialogs_.ExecModal(AboutBox);
  });
}

// --- The build command ---------------------------------------------------------------------

void TForm1::UpdateDiagramArea() {
  // The visible area of the diagram page (both pages are laid out to the tab's client area).
  LayOutDiagramPage();
  TabSheet2->layout()->activate();
  Diagram->SetLaidOutSize(diagram_scroll_->size());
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
  // The whole surface, not only the visible part: a saved or copied picture holds exactly this
  // build, with nothing left of an earlier, larger one.
  drawing.DrawDiagram(Diagram->Surface().Width(), Diagram->Surface().Height());
  Diagram->SurfaceChanged();
}

void TForm1::ShowMessage(const std::string& text) {
  dialogs_.ShowMessage(this, ApplicationTitle(),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// --- The data file ------------------------------------------------------------------------

namespace {
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

void TForm1::N3Click() {
  if (!MayDiscardChanges()) return;
  RunCommand([this] { LoadData(); });
}

void TForm1::N4Click() { SaveData(); }

bool TForm1::SaveData(bool to_known_file) {
  std::optional<QString> path;
  if (to_known_file && !current_file_.isEmpty()) {
    path = current_file_;
  } else {
    path = dialogs_.ExecuteSave(this, SaveDialog1);
  }
  if (!path) return false;
  bool saved = false;
  RunCommand([&] {
    SaveDataFile(LocalPath(*path), CurrentParameters(), tables_);
    saved = true;
  });
  if (saved) {
    SaveDialog1.file_name = *path;
    MarkClean(*path);
  }
  return saved;
}

void TForm1::LoadData() {
  const std::optional<QString> path = dialogs_.ExecuteOpen(this, OpenDialog1);
  if (!path) return;
  LoadFile(*path);
}

void TForm1::LoadFile(const QString& path) {
  RunCommand([&] {
    // The file is read and checked whole before anything changes.
    Parameters parameters = CurrentParameters();
    DiagramTables loaded = tables_;
    LoadDataFile(LocalPath(path), parameters, loaded);
    RecordTablesChange(true, [&] {
      tables_ = std::move(loaded);
      ShowParameters(parameters);
      TablesChanged();
    });
    OpenDialog1.file_name = path;
    SaveDialog1.file_name = path;
    MarkClean(path);
  });
}

void TForm1::OpenFile(const QString& path) {
  if (!MayDiscardChanges()) return;
  LoadFile(path);
}

// --- The picture ------------------------------------------------------------------------------

namespace {

// The picture's format: the chosen entry's, or the name's when "All" was chosen; a bitmap
// wherever neither says otherwise.
render::PictureFormat ChosenPictureFormat(int filter_index, const QString& path) {
  switch (filter_index) {
    case 6:
      return render::PictureFormat::kPng;
    case 7:
      return render::PictureFormat::kSvg;
    case 8:
      return render::PictureFormat::kPdf;
    case 1:
      return render::PictureFormatFor(QFileInfo(path).fileName().toStdString())
          .value_or(render::PictureFormat::kBmp);
    default:
      return render::PictureFormat::kBmp;
  }
}

}  // namespace

void TForm1::N5Click() {
  RunCommand([this] {
    const std::optional<QString> path = dialogs_.ExecuteSave(this, SavePictureDialog1);
    if (!path) return;
    if (!Diagram->Surface().HasSurface()) return;  // no picture yet: no file, no message
    const render::PictureFormat format =
        ChosenPictureFormat(SavePictureDialog1.filter_index, *path);
    std::string bytes;
    if (format == render::PictureFormat::kBmp || format == render::PictureFormat::kPng) {
      bytes = render::EncodeRaster(Diagram->Surface().Image(), format);
    } else {
      render::RenderOptions options;
      options.decimal_separator = DecimalSeparator();
      bytes = render::RenderPicture(CurrentParameters(), tables_, format, options, *this);
    }
    render::WritePictureFile(bytes, LocalPath(*path));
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
