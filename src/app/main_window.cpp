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
#include <new>

#include "app/about_dialog.h"
#include "app/designer_names.h"
#include "app/diagram_image.h"
#include "app/string_grid.h"
#include "app/table_commands.h"
#include "app/window_font.h"
#include "core/atomic_file.h"
#include "core/data_file.h"
#include "core/diagram_drawing.h"
#include "core/error.h"
#include "render/build_sizing.h"
#include "render/output_format.h"
#include "render/picture.h"

namespace pulsedex::app {

namespace {

QLabel* MakeLabel(QWidget* parent, int number, const QString& text, QRect rect) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(NumberedLabelName(number));
  // A caption is never cut: the label grows to it.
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

// The save picture dialog's entries from the table of formats, "description (patterns)|patterns"
// each.
QString PictureFilter() {
  QStringList parts;
  for (const render::SaveDialogEntry& entry : render::SaveDialogEntries()) {
    QStringList patterns;
    for (const std::string& pattern : entry.patterns) patterns << QString::fromStdString(pattern);
    const QString joined = patterns.join(u';');
    parts << QString::fromStdString(entry.description) + QStringLiteral(" (") + joined + u')'
          << joined;
  }
  return parts.join(u'|');
}

}  // namespace

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

QString ErrorBoxText(const std::string& message) {
  const std::string text = MessageWithFullStop(message);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Pulsedex - Построение временных диаграмм"));
  setFont(WindowFont());

  CreateMenus();
  undo_stack_ = new QUndoStack(this);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  setCentralWidget(pages_);
  data_page_ = new QWidget();
  data_page_->setObjectName(QStringLiteral("TabSheet1"));
  diagram_page_ = new QWidget();
  diagram_page_->setObjectName(QStringLiteral("TabSheet2"));
  pages_->addTab(data_page_, QStringLiteral("Данные"));
  pages_->addTab(diagram_page_, QStringLiteral("Диаграмма"));
  data_page_->installEventFilter(this);
  diagram_page_->installEventFilter(this);
  CreateDiagramPage();
  CreateDataPage();
  ConnectCommands();

  open_data_dialog_.filter =
      QStringLiteral("Файлы временных диаграмм (*.DTX)|*.dtx|Все файлы (*.*)|*.*");
  open_data_dialog_.default_ext = QStringLiteral("dtx");
  save_data_dialog_ = open_data_dialog_;
  save_picture_dialog_.filter = PictureFilter();

  // A data file dropped anywhere on the window loads, whatever widget is under the pointer.
  setAcceptDrops(true);
  qApp->installEventFilter(this);

  // The window: client area 792 x 505 below the menu, at (192, 133).
  resize(792, 505 + menu_bar_->sizeHint().height());
  move(192, 133);
  pages_->setCurrentIndex(0);
  Signals->setFocus(Qt::OtherFocusReason);

  // The user never sees the tables' design contents, only their reset state.
  ResetTables();
  undo_parameters_ = CurrentParameters();
}

void MainWindow::CreateMenus() {
  menu_bar_ = menuBar();
  menu_bar_->setObjectName(QStringLiteral("MainMenu1"));
  file_menu_ = menu_bar_->addMenu(QStringLiteral("Файл"));
  file_menu_action_ = file_menu_->menuAction();
  new_action_ = file_menu_->addAction(QStringLiteral("Новая диаграмма"));
  new_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  load_data_action_ = file_menu_->addAction(QStringLiteral("Загрузить данные"));
  load_data_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  save_data_action_ = file_menu_->addAction(QStringLiteral("Сохранить данные"));
  save_data_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  save_picture_action_ = file_menu_->addAction(QStringLiteral("Сохранить диаграмму"));
  exit_action_ = file_menu_->addAction(QStringLiteral("Выход"));
  edit_menu_ = menu_bar_->addMenu(QStringLiteral("Правка"));
  undo_action_ = edit_menu_->addAction(QStringLiteral("Отменить"));
  undo_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redo_action_ = edit_menu_->addAction(QStringLiteral("Повторить"));
  redo_action_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  diagram_menu_ = menu_bar_->addMenu(QStringLiteral("Диаграмма"));
  diagram_menu_action_ = diagram_menu_->menuAction();
  build_action_ = diagram_menu_->addAction(QStringLiteral("Построить диаграмму"));
  copy_action_ = diagram_menu_->addAction(QStringLiteral("Копировать"));
  zoom_in_action_ = diagram_menu_->addAction(QStringLiteral("Крупнее"));
  zoom_in_action_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoom_out_action_ = diagram_menu_->addAction(QStringLiteral("Мельче"));
  zoom_out_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  zoom_reset_action_ = diagram_menu_->addAction(QStringLiteral("Исходный размер"));
  zoom_reset_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  help_menu_ = menu_bar_->addMenu(QStringLiteral("?"));
  help_menu_action_ = help_menu_->menuAction();
  about_action_ = help_menu_->addAction(QStringLiteral("О программе..."));
  const std::pair<QObject*, const char*> names[] = {
      {file_menu_action_, "N1"},
      {new_action_, "N2"},
      {load_data_action_, "N3"},
      {save_data_action_, "N4"},
      {save_picture_action_, "N5"},
      {exit_action_, "N6"},
      {diagram_menu_action_, "N7"},
      {help_menu_action_, "N8"},
      {build_action_, "N9"},
      {about_action_, "N10"},
      {copy_action_, "N11"},
      // The commands the designer never had are named after their roles.
      {edit_menu_, "EditMenu"},
      {undo_action_, "UndoAction"},
      {redo_action_, "RedoAction"},
      {zoom_in_action_, "ZoomInAction"},
      {zoom_out_action_, "ZoomOutAction"},
      {zoom_reset_action_, "ZoomResetAction"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
}

void MainWindow::CreateDiagramPage() {
  // The picture scrolls when the surface is larger than the page.
  diagram_scroll_ = new QScrollArea(diagram_page_);
  diagram_scroll_->setObjectName(QStringLiteral("DiagramScroll"));
  diagram_scroll_->setFrameShape(QFrame::NoFrame);
  diagram_scroll_->setWidgetResizable(false);
  diagram_scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Diagram = new DiagramImage();
  diagram_scroll_->setWidget(Diagram);
  diagram_scroll_->viewport()->installEventFilter(this);
  auto* diagram_layout = new QVBoxLayout(diagram_page_);
  diagram_layout->setContentsMargins(0, 0, 0, 0);
  diagram_layout->addWidget(diagram_scroll_);
}

void MainWindow::CreateDataPage() {
  data_box_ = new QGroupBox(QStringLiteral("Данные для диаграммы"), data_page_);
  data_box_->setObjectName(QStringLiteral("GroupBox1"));
  // At design the box is as tall as the tab page, whose size the picture control has too.
  data_box_->setGeometry(0, 0, 796, kDesignHeight);
  data_box_->installEventFilter(this);
  QWidget* box = data_box_;

  Signals = new StringGrid(tables_.Signals, GridOptions{.col_moving = true}, box);
  Signals->setObjectName(QStringLiteral("Signals"));
  Signals->SetHint(QStringLiteral(
      "В первой строке задается время, в остальных - сигналы, если в данный момент времени "
      "сигнал не меняется, то это поле можно оставить пустым"));
  timings_label_ = MakeLabel(box, 2, QStringLiteral("Обозначения: (%t - разница во времени)"),
                             QRect(4, 176, 203, 13));
  Timings = new StringGrid(tables_.Timings, GridOptions{}, box);
  Timings->setObjectName(QStringLiteral("Timings"));
  comments_label_ = MakeLabel(box, 3, QStringLiteral("Комментарии:"), QRect(4, 320, 73, 13));
  Comments = new StringGrid(tables_.Comments, GridOptions{.range_select = true}, box);
  Comments->setObjectName(QStringLiteral("Comments"));
  StartButton = new QPushButton(QStringLiteral("Построить диаграмму"), box);
  StartButton->setObjectName(QStringLiteral("StartButton"));
  StartButton->setAutoDefault(true);
  StartButton->setDefault(true);
  scale_label_ = MakeLabel(box, 4, QStringLiteral("Масштаб"), QRect(8, 20, 46, 13));
  end_time_label_ = MakeLabel(box, 5, QStringLiteral("Конечное время"), QRect(140, 20, 83, 13));
  Scale = MakeField(box, "Scale", QStringLiteral("2"), QRect(64, 16, 53, 21));
  DrawEndTime = MakeField(box, "DrawEndTime", QStringLiteral("100"), QRect(236, 12, 53, 21));
  signals_label_ = MakeLabel(box, 6, QStringLiteral("Сигналы: (тип: M - шина, S - один сигнал)"),
                             QRect(4, 44, 207, 13));
  DrawStep = MakeField(box, "DrawStep", QStringLiteral("20"), QRect(388, 12, 53, 21));
  step_label_ = MakeLabel(box, 1, QStringLiteral("Цена деления"), QRect(308, 20, 71, 13));

  placements_ = {
      {Signals, QRect(4, 64, 780, 109), false, true},
      {timings_label_, timings_label_->geometry(), true, false},
      {Timings, QRect(4, 194, 780, 127), true, false},
      {comments_label_, comments_label_->geometry(), true, false},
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
}

void MainWindow::ConnectCommands() {
  connect(new_action_, &QAction::triggered, this, &MainWindow::OnNew);
  connect(load_data_action_, &QAction::triggered, this, &MainWindow::OnLoadData);
  connect(save_data_action_, &QAction::triggered, this, &MainWindow::OnSaveData);
  connect(save_picture_action_, &QAction::triggered, this, &MainWindow::OnSavePicture);
  connect(exit_action_, &QAction::triggered, this, &MainWindow::OnExit);
  connect(build_action_, &QAction::triggered, this, &MainWindow::OnBuild);
  connect(copy_action_, &QAction::triggered, this, &MainWindow::OnCopy);
  connect(about_action_, &QAction::triggered, this, &MainWindow::OnAbout);
  connect(undo_action_, &QAction::triggered, this, &MainWindow::OnUndo);
  connect(redo_action_, &QAction::triggered, this, &MainWindow::OnRedo);
  connect(zoom_in_action_, &QAction::triggered, this, &MainWindow::OnZoomIn);
  connect(zoom_out_action_, &QAction::triggered, this, &MainWindow::OnZoomOut);
  connect(zoom_reset_action_, &QAction::triggered, this, &MainWindow::OnZoomReset);

  // The build command: the button, and Enter in a parameter field (the default button).
  connect(StartButton, &QPushButton::clicked, this, &MainWindow::OnBuild);
  for (QLineEdit* field : {Scale, DrawEndTime, DrawStep}) {
    connect(field, &QLineEdit::returnPressed, this, &MainWindow::OnBuild);
  }

  // Undo and redo are offered while there is something to undo or redo.
  connect(undo_stack_, &QUndoStack::canUndoChanged, undo_action_, &QAction::setEnabled);
  connect(undo_stack_, &QUndoStack::canRedoChanged, redo_action_, &QAction::setEnabled);
  connect(undo_stack_, &QUndoStack::cleanChanged, this, [this] { UpdateCaption(); });
  undo_action_->setEnabled(false);
  redo_action_->setEnabled(false);

  // The grids commit through the editing rules; what they change is recorded for undo.
  for (StringGrid* grid : {Signals, Timings, Comments}) {
    grid->SetChangeRecorder(
        [this](const std::function<void()>& change) { RecordTablesChange(false, change); });
  }
  Signals->SetCommitHandler(
      [this](int32_t c, int32_t r, const std::string& v) { SignalsSetEditText(c, r, v); });
  Timings->SetCommitHandler(
      [this](int32_t c, int32_t r, const std::string& v) { TimingsSetEditText(c, r, v); });
  Comments->SetCommitHandler(
      [this](int32_t c, int32_t r, const std::string& v) { CommentsSetEditText(c, r, v); });
  for (QLineEdit* field : {Scale, DrawEndTime, DrawStep}) {
    connect(field, &QLineEdit::textEdited, this, [this] {
      fields_dirty_ = true;
      UpdateCaption();
    });
  }
}

MainWindow::~MainWindow() {
  // Widgets being deleted below still send events through this window's filters.
  destroying_ = true;
  qApp->removeEventFilter(this);
  // The history empties itself as it goes and signals that; the caption handler must not run on
  // a window already half gone.
  undo_stack_->disconnect(this);
  delete undo_stack_;
  undo_stack_ = nullptr;
  // The grids hold references to tables_, which goes before the base class deletes children.
  delete pages_;
}

Parameters MainWindow::CurrentParameters() const {
  return Parameters{Scale->text().toStdString(), DrawEndTime->text().toStdString(),
                    DrawStep->text().toStdString()};
}

void MainWindow::TablesChanged() {
  Signals->SyncFromTable();
  Timings->SyncFromTable();
  Comments->SyncFromTable();
}

void MainWindow::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::bad_alloc&) {
    dialogs_.ShowError(this, ApplicationTitle(), ErrorBoxText(ResourceError().what()));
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

bool MainWindow::eventFilter(QObject* object, QEvent* event) {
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
    if (object == data_page_) {
      // data_box_ is aligned to the left edge, takes the page's height and keeps its width.
      data_box_->setGeometry(0, 0, 796, data_page_->height());
    } else if (object == diagram_page_ && diagram_scroll_ != nullptr) {
      LayOutDiagramPage();
    } else if (object == data_box_) {
      const int change = data_box_->height() - kDesignHeight;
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

bool MainWindow::HandleDragEvent(QEvent* event) {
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

void MainWindow::LayOutDiagramPage() {
  // The page of the tab control the window was designed with is 8 pixels narrower and 28 lower
  // than the control; Qt's frame takes less, so the rest is margin and the visible area keeps
  // the designed 784 x 477 in a window of the designed size.
  const QSize visible = pages_->size() - QSize(8, 28);
  const int spare_w = std::max(0, diagram_page_->width() - visible.width());
  const int spare_h = std::max(0, diagram_page_->height() - visible.height());
  diagram_page_->layout()->setContentsMargins(spare_w / 2, 0, spare_w - spare_w / 2, spare_h);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (MayDiscardChanges()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool MainWindow::IsModified() const { return fields_dirty_ || !undo_stack_->isClean(); }

void MainWindow::UpdateCaption() {
  const QString title = QStringLiteral("Pulsedex - Построение временных диаграмм");
  if (current_file_.isEmpty()) {
    setWindowTitle(title);
    return;
  }
  const QString mark = IsModified() ? QStringLiteral("*") : QString();
  setWindowTitle(QFileInfo(current_file_).fileName() + mark + QStringLiteral(" - ") + title);
}

void MainWindow::MarkClean(const QString& file) {
  current_file_ = file;
  fields_dirty_ = false;
  undo_stack_->setClean();
  UpdateCaption();
}

bool MainWindow::MayDiscardChanges() {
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

void MainWindow::ShowParameters(const Parameters& parameters) {
  const auto text = [](const std::string& t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
  };
  Scale->setText(text(parameters.Scale));
  DrawEndTime->setText(text(parameters.DrawEndTime));
  DrawStep->setText(text(parameters.DrawStep));
}

void MainWindow::RecordCommit(TableId table, int col, int row, const std::string& value) {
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

void MainWindow::RecordTablesChange(bool parameters, const std::function<void()>& change) {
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

void MainWindow::OnUndo() {
  // A new stay in a cell after an undo must not merge with the steps before it.
  for (StringGrid* grid : {Signals, Timings, Comments}) grid->EndVisit();
  undo_stack_->undo();
  UpdateCaption();
}

void MainWindow::OnRedo() {
  for (StringGrid* grid : {Signals, Timings, Comments}) grid->EndVisit();
  undo_stack_->redo();
  UpdateCaption();
}

// --- The view of the diagram -----------------------------------------------------------------

void MainWindow::OnZoomIn() { Diagram->SetZoom(DiagramImage::NextZoom(Diagram->Zoom(), +1)); }
void MainWindow::OnZoomOut() { Diagram->SetZoom(DiagramImage::NextZoom(Diagram->Zoom(), -1)); }
void MainWindow::OnZoomReset() { Diagram->SetZoom(1.0); }

// --- The tables ------------------------------------------------------------------------------

void MainWindow::ResetTables() {
  pulsedex::ResetTables(tables_);
  TablesChanged();
}

void MainWindow::SignalsSetEditText(int col, int row, const std::string& value) {
  RecordCommit(TableId::kSignals, col, row, value);
}

void MainWindow::TimingsSetEditText(int col, int row, const std::string& value) {
  RecordCommit(TableId::kTimings, col, row, value);
}

void MainWindow::CommentsSetEditText(int col, int row, const std::string& value) {
  RecordCommit(TableId::kComments, col, row, value);
}

// --- The window and its menu ------------------------------------------------------------------

void MainWindow::OnNew() {
  if (!MayDiscardChanges()) return;
  RunCommand([this] {
    RecordTablesChange(false, [this] { ResetTables(); });
    MarkClean(QString());
  });
}

void MainWindow::OnExit() {
  if (close()) QCoreApplication::quit();
}

void MainWindow::OnAbout() {
  RunCommand([this] {
    if (about_dialog_ == nullptr) about_dialog_ = new AboutDialog(this);
    dialogs_.ExecModal(about_dialog_);
  });
}

// --- The build command ---------------------------------------------------------------------

void MainWindow::UpdateDiagramArea() {
  // The visible area of the diagram page (both pages are laid out to the tab's client area).
  LayOutDiagramPage();
  diagram_page_->layout()->activate();
  Diagram->SetLaidOutSize(diagram_scroll_->size());
}

void MainWindow::OnBuild() {
  RunCommand([this] { Build(); });
}

void MainWindow::Build() {
  UpdateDiagramArea();
  // Measured before anything changes, so that a parameter or time that does not convert leaves
  // the picture and the flag as they were.
  const DiagramDrawing::SurfaceNeed need = render::MeasureBuildNeed(
      CurrentParameters(), tables_, render::SystemDecimalSeparator(), *this);
  // The diagram page follows the control through the layout.
  render::SizeForBuild(*Diagram, Diagram->Surface(), need.width, need.height);
  last_build_ = std::make_shared<const render::BuiltDiagram>(
      render::BuiltDiagram{CurrentParameters(), tables_, render::SystemDecimalSeparator()});
  tables_.DiagramBuilt = true;
  DiagramPaint();
  // The picture comes to the front only after a pass that did not fail.
  pages_->setCurrentIndex(1);
}

void MainWindow::DiagramPaint() {
  if (!tables_.DiagramBuilt) return;
  Diagram->update();  // whatever the pass draws before a failure is shown too
  const Parameters parameters = CurrentParameters();
  DiagramDrawing drawing(tables_, parameters, render::SystemDecimalSeparator(), Diagram->Surface(),
                         *this);
  // The whole surface, not only the visible part: a saved or copied picture holds exactly this
  // build, with nothing left of an earlier, larger one.
  drawing.DrawDiagram(Diagram->Surface().Width(), Diagram->Surface().Height());
  Diagram->SurfaceChanged();
}

void MainWindow::ShowMessage(const std::string& text) {
  dialogs_.ShowMessage(this, ApplicationTitle(),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// --- The data file ------------------------------------------------------------------------

namespace {
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

void MainWindow::OnLoadData() {
  if (!MayDiscardChanges()) return;
  RunCommand([this] { LoadData(); });
}

void MainWindow::OnSaveData() { SaveData(); }

bool MainWindow::SaveData(bool to_known_file) {
  std::optional<QString> path;
  if (to_known_file && !current_file_.isEmpty()) {
    path = current_file_;
  } else {
    path = dialogs_.ExecuteSave(this, save_data_dialog_);
  }
  if (!path) return false;
  bool saved = false;
  RunCommand([&] {
    SaveDataFile(LocalPath(*path), CurrentParameters(), tables_);
    saved = true;
  });
  if (saved) {
    save_data_dialog_.file_name = *path;
    MarkClean(*path);
  }
  return saved;
}

void MainWindow::LoadData() {
  const std::optional<QString> path = dialogs_.ExecuteOpen(this, open_data_dialog_);
  if (!path) return;
  LoadFile(*path);
}

void MainWindow::LoadFile(const QString& path) {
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
    open_data_dialog_.file_name = path;
    save_data_dialog_.file_name = path;
    MarkClean(path);
  });
}

void MainWindow::OpenFile(const QString& path) {
  if (!MayDiscardChanges()) return;
  LoadFile(path);
}

// --- The picture ------------------------------------------------------------------------------

void MainWindow::OnSavePicture() {
  RunCommand([this] {
    const std::optional<QString> path = dialogs_.ExecuteSave(this, save_picture_dialog_);
    if (!path) return;
    if (!Diagram->Surface().HasSurface()) return;  // no picture yet: no file, no message
    const render::SavedPicture saved = render::ChooseSavedPicture(
        static_cast<size_t>(std::max(0, save_picture_dialog_.filter_index - 1)), LocalPath(*path));
    save_picture_dialog_.file_name = QFile::decodeName(QByteArray::fromStdString(saved.path));
    // Nothing drawn yet on a surface that the first build made but could not draw on.
    if (saved.format->kind == render::FormatKind::kVector && !last_build_) return;
    // Written as it is made: rows of the surface as they are encoded, a vector picture as it is
    // drawn, so that a large diagram's file need not fit in memory.
    WriteStreamFile(saved.path, [&](FileOutput& out) {
      render::WriteBuiltPicture(last_build_.get(), Diagram->Surface().Image(), *saved.format, out);
    });
  });
}

void MainWindow::OnCopy() {
  RunCommand([this] {
    // Before the first build there is nothing to place; the clipboard is left as it was.
    if (!Diagram->Surface().HasSurface()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) throw ClipboardError();
    // The surface goes as it is, one bit a pixel: the clipboard hands it to each receiver in the
    // format asked for, and in colour it would take 32 times the memory.
    clipboard->setMimeData(render::ClipboardPicture(last_build_, Diagram->Surface().Image()));
  });
}

}  // namespace pulsedex::app
