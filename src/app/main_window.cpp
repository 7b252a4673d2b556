// SPDX-License-Identifier: MIT
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <tuple>
#include <utility>

#include "app/about_dialog.h"
#include "app/build_runner.h"
#include "app/designer_names.h"
#include "app/diagram_image.h"
#include "app/export_menu.h"
#include "app/file_watcher.h"
#include "app/help_window.h"
#include "app/keyboard_navigation.h"
#include "app/preview_pane.h"
#include "app/printing.h"
#include "app/problems_panel.h"
#include "app/recent_files.h"
#include "app/status_bar.h"
#include "app/string_grid.h"
#include "app/table_editing.h"
#include "app/template_dialog.h"
#include "app/window_font.h"
#include "app/window_room.h"
#include "app/window_settings.h"
#include "core/atomic_file.h"
#include "core/data_file.h"
#include "core/diagram_drawing.h"
#include "core/diagram_geometry.h"
#include "core/error.h"
#include "core/problems.h"
#include "interop/templates.h"
#include "render/build_sizing.h"
#include "render/output_format.h"
#include "render/picture.h"
#include "render/text_metrics.h"

namespace pulsedex::app {

namespace {

QLabel* MakeLabel(QWidget* parent, int number, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(NumberedLabelName(number));
  return label;
}

using render::ToQString;

QLineEdit* MakeField(QWidget* parent, const char* name, const std::string& text) {
  auto* field = new QLineEdit(ToQString(text), parent);
  field->setObjectName(QString::fromLatin1(name));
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

// The window's caption, after the name of the file shown when there is one.
QString WindowTitle() { return QStringLiteral("Pulsedex - Построение временных диаграмм"); }

}  // namespace

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

QString ErrorBoxText(const std::string& message) { return ToQString(MessageWithFullStop(message)); }

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(WindowTitle());
  setFont(WindowFont());

  recent_files_ = new RecentFiles(this);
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
  diagram_page_->installEventFilter(this);
  CreateDiagramPage();
  CreateDataPage();
  status_bar_ = new StatusBar(this);
  setStatusBar(status_bar_);
  problems_panel_ = new ProblemsPanel(
      [this] {
        render::RasterCanvas measure;  // values measured as the pictures draw them
        return CollectProblems(Model(), &measure);
      },
      this);
  addDockWidget(Qt::BottomDockWidgetArea, problems_panel_);
  problems_panel_->hide();
  file_watcher_ = new FileWatcher(this);
  ConnectCommands();
  build_runner_ = new BuildRunner(this);
  RestorePreview();

  open_data_dialog_.filter =
      QStringLiteral("Файлы временных диаграмм (*.DTX)|*.dtx|Все файлы (*.*)|*.*");
  open_data_dialog_.default_ext = QStringLiteral("dtx");
  save_data_dialog_ = open_data_dialog_;
  save_picture_dialog_.filter = PictureFilter();

  // A data file dropped anywhere on the window loads, whatever widget is under the pointer.
  setAcceptDrops(true);
  qApp->installEventFilter(this);

  // The window: client area 792 x 505 below the menu (and above the status bar), at (192, 133).
  resize(792, 505 + menu_bar_->sizeHint().height() + status_bar_->sizeHint().height());
  move(192, 133);
  pages_->setCurrentIndex(0);
  Signals->setFocus(Qt::OtherFocusReason);
}

// Every command of the menus, in menu order: which menu, the member that holds it, its
// objectName (the designer's name where it had one, else its role), its text, tooltip, shortcuts
// and slot.
const std::vector<MainWindow::Command>& MainWindow::Commands() {
  using K = QKeySequence;
  static const std::vector<Command> commands = {
      {kFileMenu,
       &MainWindow::new_action_,
       "N2",
       "&Новая диаграмма",
       "Начать новую диаграмму с пустыми таблицами",
       {K(Qt::CTRL | Qt::Key_N)},
       &MainWindow::OnNew},
      {kFileMenu,
       &MainWindow::new_from_template_action_,
       "NewFromTemplateAction",
       "Новая по о&бразцу...",
       "Начать новую диаграмму с образца распространённого интерфейса",
       {},
       &MainWindow::OnNewFromTemplate},
      {kFileMenu,
       &MainWindow::load_data_action_,
       "N3",
       "&Загрузить данные",
       "Открыть файл данных диаграммы",
       {K(Qt::CTRL | Qt::Key_L)},
       &MainWindow::OnLoadData},
      {kFileMenu,
       &MainWindow::save_data_action_,
       "N4",
       "&Сохранить данные",
       "Сохранить таблицы и параметры в файл данных",
       {K(Qt::CTRL | Qt::Key_S)},
       &MainWindow::OnSaveData},
      {kFileMenu,
       &MainWindow::save_data_as_action_,
       "SaveDataAsAction",
       "Сохранить данные &как...",
       "Сохранить таблицы и параметры в файл данных под новым именем",
       {K(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
       &MainWindow::OnSaveDataAs},
      {kFileMenu,
       &MainWindow::save_picture_action_,
       "N5",
       "Сохранить &диаграмму",
       "Сохранить построенную диаграмму как картинку",
       {},
       &MainWindow::OnSavePicture},
      {kFileMenu,
       &MainWindow::print_action_,
       "PrintAction",
       "&Печать...",
       "Напечатать построенную диаграмму",
       {K(Qt::CTRL | Qt::Key_P)},
       &MainWindow::OnPrint},
      {kFileMenu,
       &MainWindow::print_preview_action_,
       "PrintPreviewAction",
       "Предварительный п&росмотр",
       "Показать, как построенная диаграмма ляжет на страницу",
       {},
       &MainWindow::OnPrintPreview},
      {kFileMenu,
       &MainWindow::exit_action_,
       "N6",
       "&Выход",
       "Закрыть программу",
       {},
       &MainWindow::OnExit},
      {kEditMenu,
       &MainWindow::undo_action_,
       "UndoAction",
       "&Отменить",
       "Отменить последнее изменение",
       {K(Qt::CTRL | Qt::Key_Z)},
       &MainWindow::OnUndo},
      {kEditMenu,
       &MainWindow::redo_action_,
       "RedoAction",
       "&Повторить",
       "Повторить отменённое изменение",
       {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), K(Qt::CTRL | Qt::Key_Y)},
       &MainWindow::OnRedo},
      {kEditMenu, &MainWindow::cut_cells_action_, "CutCellsAction", "Вы&резать",
       "Копировать выделенные ячейки в буфер обмена и очистить их",
       QKeySequence::keyBindings(K::Cut), &MainWindow::OnCutCells},
      {kEditMenu, &MainWindow::copy_cells_action_, "CopyCellsAction", "&Копировать",
       "Копировать выделенные ячейки в буфер обмена", QKeySequence::keyBindings(K::Copy),
       &MainWindow::OnCopyCells},
      {kEditMenu, &MainWindow::paste_cells_action_, "PasteCellsAction", "&Вставить",
       "Вставить ячейки из буфера обмена, начиная с текущей", QKeySequence::keyBindings(K::Paste),
       &MainWindow::OnPasteCells},
      {kEditMenu,
       &MainWindow::clear_cells_action_,
       "ClearCellsAction",
       "О&чистить",
       "Очистить выделенные ячейки",
       {K(Qt::Key_Delete)},
       &MainWindow::OnClearCells},
      {kEditMenu,
       &MainWindow::select_all_action_,
       "SelectAllAction",
       "В&ыделить всё",
       "Выделить все ячейки таблицы",
       {K(Qt::CTRL | Qt::Key_A)},
       &MainWindow::OnSelectAllCells},
      {kEditMenu,
       &MainWindow::insert_rows_action_,
       "InsertRowsAction",
       "Вставить с&троки",
       "Вставить пустые строки над выделенными",
       {K(Qt::ALT | Qt::Key_Insert)},
       &MainWindow::OnInsertRows},
      {kEditMenu,
       &MainWindow::delete_rows_action_,
       "DeleteRowsAction",
       "&Удалить строки",
       "Удалить выделенные строки",
       {K(Qt::ALT | Qt::Key_Delete)},
       &MainWindow::OnDeleteRows},
      {kEditMenu,
       &MainWindow::insert_columns_action_,
       "InsertColumnsAction",
       "Вставить сто&лбцы",
       "Вставить пустые столбцы времени перед выделенными",
       {K(Qt::ALT | Qt::SHIFT | Qt::Key_Insert)},
       &MainWindow::OnInsertColumns},
      {kEditMenu,
       &MainWindow::delete_columns_action_,
       "DeleteColumnsAction",
       "Удалить стол&бцы",
       "Удалить выделенные столбцы времени",
       {K(Qt::ALT | Qt::SHIFT | Qt::Key_Delete)},
       &MainWindow::OnDeleteColumns},
      {kEditMenu,
       &MainWindow::shift_time_action_,
       "ShiftTimeAction",
       "С&двинуть время...",
       "Сдвинуть времена выделенных столбцов",
       {K(Qt::CTRL | Qt::Key_T)},
       &MainWindow::OnShiftTime},
      {kEditMenu,
       &MainWindow::fill_action_,
       "FillAction",
       "&Заполнить...",
       "Заполнить выделение тактовым сигналом, повтором блока или рядом времён",
       {K(Qt::CTRL | Qt::Key_F)},
       &MainWindow::OnFill},
      {kViewMenu,
       &MainWindow::problems_action_,
       "ProblemsAction",
       "&Проблемы",
       "Показать или скрыть список проблем диаграммы",
       {K(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
       &MainWindow::OnToggleProblems},
      {kDiagramMenu,
       &MainWindow::build_action_,
       "N9",
       "&Построить диаграмму",
       "Построить диаграмму по таблицам и параметрам",
       {K(Qt::Key_F5), K(Qt::CTRL | Qt::Key_B)},
       &MainWindow::OnBuild},
      {kDiagramMenu,
       &MainWindow::copy_action_,
       "N11",
       "&Копировать",
       "Копировать построенную диаграмму в буфер обмена",
       {},
       &MainWindow::OnCopy},
      {kDiagramMenu,
       &MainWindow::zoom_in_action_,
       "ZoomInAction",
       "К&рупнее",
       "Увеличить диаграмму",
       {K(Qt::CTRL | Qt::Key_Plus), K(Qt::CTRL | Qt::Key_Equal)},
       &MainWindow::OnZoomIn},
      {kDiagramMenu,
       &MainWindow::zoom_out_action_,
       "ZoomOutAction",
       "&Мельче",
       "Уменьшить диаграмму",
       {K(Qt::CTRL | Qt::Key_Minus)},
       &MainWindow::OnZoomOut},
      {kDiagramMenu,
       &MainWindow::zoom_reset_action_,
       "ZoomResetAction",
       "&Исходный размер",
       "Показать диаграмму в исходном размере",
       {K(Qt::CTRL | Qt::Key_0)},
       &MainWindow::OnZoomReset},
      {kDiagramMenu,
       &MainWindow::fit_action_,
       "FitAction",
       "&Вписать",
       "Показать всю диаграмму в окне",
       {K(Qt::CTRL | Qt::Key_9)},
       &MainWindow::OnFitDrawing},
      {kViewMenu,
       &MainWindow::preview_action_,
       "PreviewAction",
       "П&редпросмотр",
       "Показать или скрыть картинку диаграммы рядом с таблицами",
       {K(Qt::Key_F8)},
       &MainWindow::OnTogglePreview},
      {kViewMenu,
       &MainWindow::preview_below_action_,
       "PreviewBelowAction",
       "Предпросмотр &под таблицами",
       "Показывать предпросмотр под таблицами, а не справа от них",
       {},
       &MainWindow::OnPreviewBelow},
      {kHelpMenu,
       &MainWindow::help_action_,
       "HelpAction",
       "&Справка",
       "Открыть справку по программе",
       {K(Qt::Key_F1)},
       &MainWindow::OnHelp},
      {kHelpMenu,
       &MainWindow::about_action_,
       "N10",
       "&О программе...",
       "Сведения о программе",
       {},
       &MainWindow::OnAbout},
  };
  return commands;
}

void MainWindow::CreateMenus() {
  menu_bar_ = menuBar();
  menu_bar_->setObjectName(QStringLiteral("MainMenu1"));
  file_menu_ = menu_bar_->addMenu(QStringLiteral("&Файл"));
  file_menu_action_ = file_menu_->menuAction();
  edit_menu_ = menu_bar_->addMenu(QStringLiteral("&Правка"));
  view_menu_ = menu_bar_->addMenu(QStringLiteral("&Вид"));
  diagram_menu_ = menu_bar_->addMenu(QStringLiteral("&Диаграмма"));
  diagram_menu_action_ = diagram_menu_->menuAction();
  help_menu_ = menu_bar_->addMenu(QStringLiteral("?"));
  help_menu_action_ = help_menu_->menuAction();
  // The menu the designer never had is named after its role.
  const std::pair<QObject*, const char*> names[] = {{file_menu_action_, "N1"},
                                                    {diagram_menu_action_, "N7"},
                                                    {help_menu_action_, "N8"},
                                                    {edit_menu_, "EditMenu"},
                                                    {view_menu_, "ViewMenu"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));

  QMenu* const menus[] = {file_menu_, edit_menu_, view_menu_, diagram_menu_, help_menu_};
  for (const Command& command : Commands()) {
    QAction* action = menus[command.menu]->addAction(QString::fromUtf8(command.text));
    action->setObjectName(QString::fromLatin1(command.name));
    action->setShortcuts(command.shortcuts);
    QString tip = QString::fromUtf8(command.tip);
    if (!command.shortcuts.isEmpty()) {
      tip += QStringLiteral(" (") + command.shortcuts.front().toString(QKeySequence::NativeText) +
             u')';
    }
    action->setToolTip(tip);
    this->*command.member = action;
  }
  // The edit menu in groups: history, clipboard, rows and columns, times and fills.
  for (QAction* first : {cut_cells_action_, insert_rows_action_, shift_time_action_}) {
    edit_menu_->insertSeparator(first);
  }
  export_menu_ = new ExportMenu(*this, dialogs_, file_menu_, print_action_);
  CreateRecentMenu();
}

void MainWindow::CreateRecentMenu() {
  // After the command that opens files, as desktop programs place it.
  recent_menu_ = new QMenu(QStringLiteral("Последние &файлы"), file_menu_);
  recent_menu_->setObjectName(QStringLiteral("RecentFilesMenu"));
  file_menu_->insertMenu(save_data_action_, recent_menu_);
  recent_files_->ShowIn(recent_menu_, [this](const QString& path) { OpenRecent(path); });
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
  data_box_ = new QGroupBox(QStringLiteral("Данные для диаграммы"));
  data_box_->setObjectName(QStringLiteral("GroupBox1"));
  QWidget* box = data_box_;

  Signals = new StringGrid(document_.Table(TableId::kSignals),
                           GridOptions{.col_moving = true, .range_select = true}, box);
  Signals->setObjectName(QStringLiteral("Signals"));
  Signals->SetHint(QStringLiteral(
      "В первой строке задается время, в остальных - сигналы, если в данный момент времени "
      "сигнал не меняется, то это поле можно оставить пустым"));
  timings_label_ = MakeLabel(box, 2, QStringLiteral("Обозначения: (%t - разница во времени)"));
  Timings =
      new StringGrid(document_.Table(TableId::kTimings), GridOptions{.range_select = true}, box);
  Timings->setObjectName(QStringLiteral("Timings"));
  comments_label_ = MakeLabel(box, 3, QStringLiteral("Комментарии:"));
  Comments =
      new StringGrid(document_.Table(TableId::kComments), GridOptions{.range_select = true}, box);
  Comments->setObjectName(QStringLiteral("Comments"));
  StartButton = new QPushButton(QStringLiteral("Построить диаграмму"), box);
  StartButton->setObjectName(QStringLiteral("StartButton"));
  StartButton->setAutoDefault(true);
  StartButton->setDefault(true);
  scale_label_ = MakeLabel(box, 4, QStringLiteral("Масштаб"));
  end_time_label_ = MakeLabel(box, 5, QStringLiteral("Конечное время"));
  const Parameters& parameters = document_.ParameterTexts();
  Scale = MakeField(box, "Scale", parameters.Scale);
  DrawEndTime = MakeField(box, "DrawEndTime", parameters.DrawEndTime);
  signals_label_ = MakeLabel(box, 6, QStringLiteral("Сигналы: (тип: M - шина, S - один сигнал)"));
  DrawStep = MakeField(box, "DrawStep", parameters.DrawStep);
  step_label_ = MakeLabel(box, 1, QStringLiteral("Цена деления"));

  // As designed: the fields in one row, each caption a few pixels before its field; the tables
  // one below the other with their captions, Signals taking what height there is to spare; the
  // button under them, inset on both sides.
  auto* fields = new QHBoxLayout();
  fields->setSpacing(0);
  // Where each caption and field starts, from the box's left edge.
  const std::tuple<QLabel*, QLineEdit*, int, int> row[] = {{scale_label_, Scale, 8, 64},
                                                           {end_time_label_, DrawEndTime, 140, 236},
                                                           {step_label_, DrawStep, 308, 388}};
  int x = 3;  // the box's frame and the layout's margin
  for (const auto& [label, field, label_x, field_x] : row) {
    fields->addSpacing(label_x - x);
    fields->addWidget(label);
    fields->addSpacing(std::max(0, field_x - label_x - label->sizeHint().width()));
    field->setFixedSize(53, 21);
    fields->addWidget(field);
    x = std::max(field_x, label_x + label->sizeHint().width()) + 53;
  }
  fields->addStretch(1);
  auto* button = new QHBoxLayout();
  button->setContentsMargins(50, 0, 54, 0);
  button->addWidget(StartButton);
  // Below these the bottom controls would cover Signals (it keeps its header and two rows):
  // the page scrolls instead.
  constexpr int kLeastSignalsHeight = 60;
  Signals->setMinimumHeight(kLeastSignalsHeight);
  Timings->setFixedHeight(127);
  Comments->setFixedHeight(110);
  for (StringGrid* grid : {Signals, Timings, Comments}) grid->setMinimumWidth(300);
  for (QLabel* caption : {signals_label_, timings_label_, comments_label_}) {
    caption->setFixedHeight(13);
  }
  auto* column = new QVBoxLayout(data_box_);
  column->setContentsMargins(1, 0, 2, 3);
  column->setSpacing(0);
  column->addLayout(fields);
  column->addSpacing(4);
  // Each part with the space below it.
  const std::pair<QWidget*, int> parts[] = {{signals_label_, 7},  {Signals, 3},
                                            {timings_label_, 5},  {Timings, 0},
                                            {comments_label_, 2}, {Comments, 5}};
  for (const auto& [part, below] : parts) {
    column->addWidget(part, part == Signals ? 1 : 0);
    column->addSpacing(below);
  }
  column->addLayout(button);

  // The box scrolls where the window is smaller than its controls; the preview shares the page.
  data_scroll_ = new QScrollArea();
  data_scroll_->setObjectName(QStringLiteral("DataScroll"));
  data_scroll_->setFrameShape(QFrame::NoFrame);
  data_scroll_->setWidgetResizable(true);
  data_scroll_->setWidget(data_box_);
  // The page shows through, as it did around the box before it scrolled.
  data_scroll_->viewport()->setAutoFillBackground(false);
  data_box_->setAutoFillBackground(false);
  preview_ = new PreviewPane(document_, [this]() -> const DiagramModel& { return Model(); });
  data_splitter_ = new QSplitter(data_page_);
  data_splitter_->setObjectName(QStringLiteral("DataSplitter"));
  data_splitter_->setChildrenCollapsible(false);
  data_splitter_->addWidget(data_scroll_);
  data_splitter_->addWidget(preview_);
  data_splitter_->setStretchFactor(0, 1);
  data_splitter_->setStretchFactor(1, 1);
  auto* page = new QVBoxLayout(data_page_);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(data_splitter_);

  // Tab order: the tables, the button, the fields.
  setTabOrder(Signals, Timings);
  setTabOrder(Timings, Comments);
  setTabOrder(Comments, StartButton);
  setTabOrder(StartButton, Scale);
  setTabOrder(Scale, DrawEndTime);
  setTabOrder(DrawEndTime, DrawStep);
}

void MainWindow::ConnectCommands() {
  for (const Command& command : Commands()) {
    connect(this->*command.member, &QAction::triggered, this, command.slot);
  }

  // The build command: the button, and Enter in a parameter field (the default button).
  connect(StartButton, &QPushButton::clicked, this, &MainWindow::OnBuild);
  for (QLineEdit* field : ParameterFields()) {
    connect(field, &QLineEdit::returnPressed, this, &MainWindow::OnBuild);
  }

  // Undo and redo are offered while there is something to undo or redo.
  connect(undo_stack_, &QUndoStack::canUndoChanged, undo_action_, &QAction::setEnabled);
  connect(undo_stack_, &QUndoStack::canRedoChanged, redo_action_, &QAction::setEnabled);
  connect(undo_stack_, &QUndoStack::cleanChanged, this, [this] { UpdateCaption(); });
  undo_action_->setEnabled(false);
  redo_action_->setEnabled(false);

  // The grids and fields edit the document through its operations, each an undo step; they
  // show whatever changes it.
  for (TableId table : kAllTables) {
    StringGrid::Edits edits;
    edits.move = [this, table](Qt::Orientation orientation, int32_t from, int32_t to) {
      PushStep(orientation == Qt::Vertical ? document_.MoveRow(table, from, to)
                                           : document_.MoveColumn(table, from, to));
    };
    // A width is no edit of the diagram: it changes no picture and is no step to undo.
    edits.resize = [this, table](int32_t col, int32_t width) {
      document_.SetColumnWidth(table, col, width);
    };
    edits.commit = [this, table](int32_t col, int32_t row, const std::string& value) {
      switch (table) {
        case TableId::kSignals:
          return SignalsSetEditText(col, row, value);
        case TableId::kTimings:
          return TimingsSetEditText(col, row, value);
        case TableId::kComments:
          return CommentsSetEditText(col, row, value);
      }
    };
    Grid(table)->SetEdits(std::move(edits));
  }
  const std::pair<QLineEdit*, ParameterId> fields[] = {{Scale, ParameterId::kScale},
                                                       {DrawEndTime, ParameterId::kDrawEndTime},
                                                       {DrawStep, ParameterId::kDrawStep}};
  for (const auto& [field, id] : fields) {
    connect(field, &QLineEdit::textChanged, this,
            [this, id = id](const QString& text) { EditParameter(id, text); });
    connect(field, &QLineEdit::editingFinished, this, [this] { ++field_visit_; });
    field->installEventFilter(this);
  }
  document_listener_ =
      document_.AddListener([this](const DocumentChange& change) { ShowChange(change); });

  table_editing_ = new TableEditing(
      document_, {Signals, Timings, Comments}, dialogs_,
      [this](DocumentChange change) { PushStep(std::move(change)); }, this);
  table_editing_->SetContextActions(
      {cut_cells_action_, copy_cells_action_, paste_cells_action_, clear_cells_action_,
       select_all_action_, insert_rows_action_, delete_rows_action_},
      {insert_columns_action_, delete_columns_action_, shift_time_action_, fill_action_});
  InstallKeyboardNavigation(this);
  problems_action_->setCheckable(true);
  connect(problems_panel_, &QDockWidget::visibilityChanged, problems_action_, &QAction::setChecked);
  connect(problems_panel_, &ProblemsPanel::ProblemsChanged, this, &MainWindow::MarkProblems);
  connect(problems_panel_, &ProblemsPanel::GoTo, this, &MainWindow::GoToPlace);
  problems_panel_->UpdateNow();
  for (TableId table : kAllTables) status_bar_->WatchGrid(Grid(table), table);
  status_bar_->WatchDiagram(Diagram, [this]() -> const DiagramModel& { return Model(); });
  connect(file_watcher_, &FileWatcher::Changed, this, &MainWindow::ReloadChangedFile);
}

MainWindow::~MainWindow() {
  // Widgets being deleted below still send events through this window's filters, and must not
  // be shown changes.
  destroying_ = true;
  document_.RemoveListener(document_listener_);
  qApp->removeEventFilter(this);
  // The history empties itself as it goes and signals that; the caption handler must not run on
  // a window already half gone.
  undo_stack_->disconnect(this);
  delete undo_stack_;
  undo_stack_ = nullptr;
  // The grids hold references to the document's tables, which go before the base class deletes
  // its children.
  delete pages_;
}

StringGrid* MainWindow::Grid(TableId table) const {
  return std::array{Signals, Timings, Comments}[static_cast<size_t>(table)];
}

namespace {
// The message of what escapes `command`, if anything does.
std::optional<std::string> FailureOf(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::bad_alloc&) {
    return ResourceError().what();
  } catch (const std::exception& error) {
    return error.what();
  }
  return std::nullopt;
}
}  // namespace

void MainWindow::RunCommand(const std::function<void()>& command) {
  if (const std::optional<std::string> error = FailureOf(command)) {
    dialogs_.ShowError(this, ApplicationTitle(), ErrorBoxText(*error));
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
  if (FilterFieldShortcut(object, event) || FilterDrag(object, event) ||
      FilterZoomWheel(object, event)) {
    return true;
  }
  if (event->type() == QEvent::Resize) FollowResize(object);
  return QMainWindow::eventFilter(object, event);
}

bool MainWindow::FilterFieldShortcut(QObject* object, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride ||
      (object != Scale && object != DrawEndTime && object != DrawStep)) {
    return false;
  }
  // Undo and redo in a parameter field are the document's, as in the cell editor: the field's
  // own text history would make an undo a new edit.
  auto* key = static_cast<QKeyEvent*>(event);
  if (!key->matches(QKeySequence::Undo) && !key->matches(QKeySequence::Redo) &&
      key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
    return false;
  }
  event->ignore();
  return true;
}

bool MainWindow::FilterDrag(QObject* object, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* widget = qobject_cast<QWidget*>(object);
  return widget != nullptr && widget->window() == this && HandleDragEvent(event);
}

bool MainWindow::FilterZoomWheel(QObject* object, QEvent* event) {
  if (event->type() != QEvent::Wheel || diagram_scroll_ == nullptr ||
      object != diagram_scroll_->viewport()) {
    return false;
  }
  auto* wheel = static_cast<QWheelEvent*>(event);
  if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
  // A touchpad or a fine wheel sends parts of a notch: they add up to whole steps.
  const int steps = WheelNotches(zoom_wheel_delta_, wheel->angleDelta().y());
  const QPointF pointer = Diagram->mapFrom(diagram_scroll_->viewport(), wheel->position());
  for (int i = 0; i != steps; i += steps > 0 ? 1 : -1) {
    Diagram->ZoomAround(DiagramImage::NextZoom(Diagram->Zoom(), steps > 0 ? 1 : -1), pointer);
  }
  return true;
}

void MainWindow::FollowResize(QObject* object) {
  if (object == diagram_page_ && diagram_scroll_ != nullptr) LayOutDiagramPage();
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
    SaveSession();
    event->accept();
  } else {
    event->ignore();
  }
}

bool MainWindow::IsModified() const { return !undo_stack_->isClean(); }

void MainWindow::UpdateCaption() {
  const QString title = WindowTitle();
  const bool modified = IsModified();
  if (current_file_.isEmpty() && !modified) {
    setWindowTitle(title);
    return;
  }
  const QString name =
      current_file_.isEmpty() ? QStringLiteral("Без имени") : QFileInfo(current_file_).fileName();
  const QString mark = modified ? QStringLiteral("*") : QString();
  setWindowTitle(name + mark + QStringLiteral(" - ") + title);
}

void MainWindow::MarkClean(const QString& file) {
  file_watcher_->Watch(file);
  current_file_ = file;
  undo_stack_->setClean();
  UpdateCaption();
}

bool MainWindow::MayDiscardChanges() {
  if (!IsModified()) return true;
  switch (dialogs_.AskSaveChanges(this, ApplicationTitle(),
                                  QStringLiteral("Сохранить изменения в диаграмме?"))) {
    case SaveAnswer::kYes:
      return SaveToKnownFile();
    case SaveAnswer::kNo:
      return true;
    case SaveAnswer::kCancel:
      break;
  }
  return false;
}

// --- Undo ----------------------------------------------------------------------------------

void MainWindow::ShowParameters() {
  const Parameters& parameters = document_.ParameterTexts();
  const std::pair<QLineEdit*, const std::string*> fields[] = {
      {Scale, &parameters.Scale},
      {DrawEndTime, &parameters.DrawEndTime},
      {DrawStep, &parameters.DrawStep}};
  for (const auto& [field, text] : fields) {
    // Equal text is left alone, or the caret of a field being typed in would jump.
    const QString shown = ToQString(*text);
    if (field->text() != shown) field->setText(shown);
  }
}

void MainWindow::ShowChange(const DocumentChange& change) {
  if (change.ChangesNothingDrawn()) {
    model_cache_.Follow(document_.Revision());
  } else {
    problems_panel_->ScheduleUpdate();
  }
  for (TableId table : kAllTables) {
    if (change.Touches(table)) Grid(table)->TableChanged();
  }
  if (change.TouchesParameters()) ShowParameters();
  preview_->DocumentChanged(change);
}

void MainWindow::PushStep(DocumentChange change, MergeKey key) {
  if (change.Empty()) return;
  undo_stack_->push(new DocumentCommand(document_, std::move(change), history_, key));
  KeepHistoryInBudget();
  UpdateCaption();
}

void MainWindow::KeepHistoryInBudget() {
  if (history_.bytes <= history_budget_ || undo_stack_->count() <= 1) return;
  // QUndoStack drops steps only from the front of a limit set while it is empty: the steps
  // kept are pushed again into an emptied stack. Enough go that this is rare: the history falls
  // to three quarters of the budget, or to the newest step alone when that is larger.
  const auto step = [this](int i) {
    return static_cast<const DocumentCommand*>(undo_stack_->command(i));
  };
  const int count = undo_stack_->count();
  int first = count - 1;
  size_t kept = step(first)->Bytes();
  while (first > 0 && kept + step(first - 1)->Bytes() <= history_budget_ / 4 * 3) {
    kept += step(--first)->Bytes();
  }
  std::vector<DocumentCommand*> steps;
  for (int i = first; i < count; ++i) steps.push_back(new DocumentCommand(step(i)));
  const int clean = undo_stack_->cleanIndex() - first;  // where the saved state will stand
  undo_stack_->clear();
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    if (i == clean) undo_stack_->setClean();
    undo_stack_->push(steps[static_cast<size_t>(i)]);
  }
  if (clean == static_cast<int>(steps.size())) {
    undo_stack_->setClean();
  } else if (clean < 0) {
    undo_stack_->resetClean();  // the saved state went with the dropped steps
  }
  for (DocumentCommand* kept_step : steps) kept_step->AllowMerging();
}

void MainWindow::CommitCell(TableId table, int col, int row, const std::string& value) {
  // The editor leaving a cell it did not change is no edit of the user's, but the rule may still
  // copy a label into a header. That change belongs to the visit: it joins the visit's step, or
  // is a step of its own, so that every record finds the document as it left it. Header copies
  // are not saved, so such a step alone keeps a saved diagram unmodified.
  const bool edited = document_.Table(table).Cell(col, row) != value;
  DocumentChange change = document_.SetCell(table, col, row, value);
  if (change.Empty()) return;
  const bool was_clean = undo_stack_->isClean();
  PushStep(std::move(change), MergeKey{static_cast<int>(table), Grid(table)->VisitId(), col, row});
  if (!edited && was_clean && !undo_stack_->isClean()) MarkClean(current_file_);
}

void MainWindow::EditParameter(ParameterId id, const QString& text) {
  constexpr int kFirstField = 3;  // after the tables
  PushStep(document_.SetParameter(id, text.toStdString()),
           MergeKey{kFirstField + static_cast<int>(id), field_visit_, 0, 0});
}

void MainWindow::EndVisits() {
  // A new stay in a cell or field after an undo must not merge with the steps before it.
  for (StringGrid* grid : {Signals, Timings, Comments}) grid->EndVisit();
  ++field_visit_;
}

void MainWindow::OnUndo() {
  EndVisits();
  undo_stack_->undo();
  UpdateCaption();
}

void MainWindow::OnRedo() {
  EndVisits();
  undo_stack_->redo();
  UpdateCaption();
}

// --- The view of the diagram -----------------------------------------------------------------

void MainWindow::OnZoomIn() { Diagram->SetZoom(DiagramImage::NextZoom(Diagram->Zoom(), +1)); }
void MainWindow::OnZoomOut() { Diagram->SetZoom(DiagramImage::NextZoom(Diagram->Zoom(), -1)); }
void MainWindow::OnZoomReset() { Diagram->SetZoom(1.0); }
void MainWindow::OnFitDrawing() { Diagram->FitDrawing(); }

// --- The spreadsheet commands -------------------------------------------------------------

void MainWindow::OnCutCells() {
  RunCommand([this] { table_editing_->Cut(); });
}
void MainWindow::OnCopyCells() {
  RunCommand([this] { table_editing_->Copy(); });
}
void MainWindow::OnPasteCells() {
  RunCommand([this] { table_editing_->Paste(); });
}
void MainWindow::OnClearCells() {
  RunCommand([this] { table_editing_->Clear(); });
}
void MainWindow::OnSelectAllCells() { table_editing_->SelectAll(); }
void MainWindow::OnInsertRows() {
  RunCommand([this] { table_editing_->InsertRows(); });
}
void MainWindow::OnDeleteRows() {
  RunCommand([this] { table_editing_->DeleteRows(); });
}
void MainWindow::OnInsertColumns() {
  RunCommand([this] { table_editing_->InsertColumns(); });
}
void MainWindow::OnDeleteColumns() {
  RunCommand([this] { table_editing_->DeleteColumns(); });
}
void MainWindow::OnShiftTime() {
  RunCommand([this] { table_editing_->AskShiftTime(); });
}
void MainWindow::OnFill() {
  RunCommand([this] { table_editing_->AskFill(); });
}

// --- The preview -----------------------------------------------------------------------------

namespace {
// What the window remembers between runs, in pulsedex.conf of the program's settings folder
// (the file the session's settings are kept in too).
std::unique_ptr<QSettings> PreviewSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("pulsedex"));
}
const QString kPreviewShownKey = QStringLiteral("preview/shown");
const QString kPreviewBelowKey = QStringLiteral("preview/below");
const QString kPreviewSplitKey = QStringLiteral("preview/split");
}  // namespace

void MainWindow::RestorePreview() {
  preview_action_->setCheckable(true);
  preview_below_action_->setCheckable(true);
  const std::unique_ptr<QSettings> settings = PreviewSettings();
  preview_action_->setChecked(settings->value(kPreviewShownKey, false).toBool());
  preview_below_action_->setChecked(settings->value(kPreviewBelowKey, false).toBool());
  saved_split_ = settings->value(kPreviewSplitKey).toByteArray();
  connect(data_splitter_, &QSplitter::splitterMoved, this,
          [this] { PreviewSettings()->setValue(kPreviewSplitKey, data_splitter_->saveState()); });
  ArrangePreview();
}

void MainWindow::ArrangePreview() {
  data_splitter_->setOrientation(preview_below_action_->isChecked() ? Qt::Vertical
                                                                    : Qt::Horizontal);
  const bool shown = preview_action_->isChecked();
  preview_->setVisible(shown);
  // Shown for the first time, or turned the other way: the page is shared half and half.
  const QList<int> sizes = data_splitter_->sizes();
  const int least = data_splitter_->orientation() == Qt::Horizontal
                        ? preview_->minimumSizeHint().width()
                        : preview_->minimumSizeHint().height();
  if (shown && sizes.size() == 2 && sizes[1] <= least) data_splitter_->setSizes({1000, 1000});
}

void MainWindow::showEvent(QShowEvent* event) {
  // The layout has given the splitter its size by now. A split saved the other way round does
  // not fit: the page is shared half and half instead.
  const Qt::Orientation wanted = data_splitter_->orientation();
  if (!saved_split_.isEmpty() && data_splitter_->restoreState(std::exchange(saved_split_, {})) &&
      data_splitter_->orientation() != wanted) {
    data_splitter_->setOrientation(wanted);
    data_splitter_->setSizes({1000, 1000});
  }
  QMainWindow::showEvent(event);
}

void MainWindow::OnTogglePreview() {
  PreviewSettings()->setValue(kPreviewShownKey, preview_action_->isChecked());
  const bool coming = preview_action_->isChecked() && !preview_->isVisible() && isVisible();
  const Qt::Orientation along = data_splitter_->orientation();
  const int tables = along == Qt::Horizontal ? data_splitter_->width() : data_splitter_->height();
  ArrangePreview();
  if (!coming) return;
  // The tables keep the room they had: the window grows by the preview where the screen allows,
  // and where it does not the preview takes its room from the tables, down to half of them.
  const int wanted = along == Qt::Horizontal ? 520 : 300;
  const int all = tables + GrowWithinScreen(*this, along, wanted) - data_splitter_->handleWidth();
  const int pane = std::min(wanted, all / 2);
  data_splitter_->setSizes({all - pane, pane});
  PreviewSettings()->setValue(kPreviewSplitKey, data_splitter_->saveState());
}

void MainWindow::OnPreviewBelow() {
  PreviewSettings()->setValue(kPreviewBelowKey, preview_below_action_->isChecked());
  ArrangePreview();
}

// --- The tables ------------------------------------------------------------------------------

void MainWindow::SignalsSetEditText(int col, int row, const std::string& value) {
  CommitCell(TableId::kSignals, col, row, value);
}

void MainWindow::TimingsSetEditText(int col, int row, const std::string& value) {
  CommitCell(TableId::kTimings, col, row, value);
}

void MainWindow::CommentsSetEditText(int col, int row, const std::string& value) {
  CommitCell(TableId::kComments, col, row, value);
}

// --- The window and its menu ------------------------------------------------------------------

void MainWindow::OnNew() {
  if (!MayDiscardChanges()) return;
  RunCommand([this] {
    PushStep(document_.Reset());
    MarkClean(QString());
  });
}

void MainWindow::OnNewFromTemplate() {
  if (!MayDiscardChanges()) return;
  RunCommand([this] {
    TemplateDialog dialog(this);
    if (dialogs_.ExecModal(&dialog) != QDialog::Accepted) return;
    // A new diagram as "Новая диаграмма" leaves it, filled in: the tables are reset, keeping the
    // column widths a reset keeps.
    Parameters parameters;
    DiagramTables tables = document_.Tables();
    interop::MakeTemplate(dialog.TemplateName(), dialog.Options(), parameters, tables);
    PushStep(document_.Replace(std::move(parameters), std::move(tables)));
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
  std::vector<std::string> messages;
  build_messages_ = &messages;
  const std::optional<std::string> error = FailureOf([this] { Build(); });
  build_messages_ = nullptr;
  ShowBuildOutcome(messages, error);
}

void MainWindow::Build() {
  // The busy cursor and the box count from the command, not from the pass.
  QElapsedTimer started;
  started.start();
  // The pass reads the model of this revision while setting the flag makes the next one, and a
  // long pass lets the window's events run: the preview must not read the document meanwhile.
  preview_->SetHeld(true);
  const auto release = qScopeGuard([this] { preview_->SetHeld(false); });
  UpdateDiagramArea();
  // Measured before anything changes, so that a parameter or time that does not convert leaves
  // the picture and the flag as they were.
  const DiagramModel& model = Model();
  // Setting the flag below tells the listeners, which may read the next revision's model.
  const std::shared_ptr<const DiagramModel> held = model_cache_.Current();
  const DiagramDrawing::SurfaceNeed need = render::MeasureBuildNeed(model, *this);
  // What a cancelled pass goes back to; the image is shared until the pass writes to it.
  const QImage picture_before =
      Diagram->Surface().HasSurface() ? Diagram->Surface().Image() : QImage();
  std::shared_ptr<const render::BuiltDiagram> build_before = last_build_;
  // The diagram page follows the control through the layout.
  render::SizeForBuild(*Diagram, Diagram->Surface(), need.width, need.height);
  last_build_ = std::make_shared<const render::BuiltDiagram>(render::BuiltDiagram{
      document_.ParameterTexts(), document_.Tables(), render::SystemDecimalSeparator()});
  // The flag is no part of what the pass reads: the model of the sizing serves the pass too,
  // although the flag makes a new revision.
  const bool built_before = document_.DiagramBuilt();
  document_.SetDiagramBuilt(true);  // no edit: no step to undo
  if (!Paint(model, started)) {
    // Cancelled: the picture, the flag and what saving draws from stay as they were.
    Diagram->Surface().RestoreImage(picture_before);
    last_build_ = std::move(build_before);
    document_.SetDiagramBuilt(built_before);
    Diagram->SurfaceChanged();
    return;
  }
  // The picture comes to the front only after a pass that did not fail.
  pages_->setCurrentIndex(1);
}

const DiagramModel& MainWindow::Model() {
  return model_cache_.Get(document_.Revision(), document_.Tables(), document_.ParameterTexts(),
                          render::SystemDecimalSeparator());
}

void MainWindow::DiagramPaint() {
  if (document_.DiagramBuilt()) Paint(Model());
}

bool MainWindow::Paint(const DiagramModel& model, const std::optional<QElapsedTimer>& started) {
  // The pass lets the window handle events (its progress box, Escape), and those may read a newer
  // revision of the document: the model drawn from stays alive until the pass ends.
  const std::shared_ptr<const DiagramModel> drawn = model_cache_.Current();
  Diagram->update();  // whatever the pass draws before a failure is shown too
  const bool done = build_runner_->Run(
      Diagram->Surface(),
      [&](Canvas& canvas, const BuildRunner::Progress& progress) {
        DiagramDrawing drawing(model, canvas, *this);
        drawing.set_progress(progress);
        // The whole surface, not only the visible part: a saved or copied picture holds exactly
        // this build, with nothing left of an earlier, larger one.
        drawing.DrawDiagram(Diagram->Surface().Width(), Diagram->Surface().Height());
      },
      started);
  Diagram->SurfaceChanged();
  return done;
}

void MainWindow::ShowMessage(const std::string& text) {
  if (build_messages_ != nullptr) {
    build_messages_->push_back(text);
    return;
  }
  dialogs_.ShowMessage(this, ApplicationTitle(), ToQString(text));
}

// --- The data file ------------------------------------------------------------------------

namespace {
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

void MainWindow::OnLoadData() {
  if (!MayDiscardChanges()) return;
  RunCommand([this] { LoadData(); });
}

void MainWindow::OnSaveData() { SaveToKnownFile(); }

void MainWindow::OnSaveDataAs() { SaveData(); }

bool MainWindow::SaveData() {
  save_data_dialog_.recent_folders = recent_files_->Folders();
  const std::optional<QString> path = dialogs_.ExecuteSave(this, save_data_dialog_);
  return path && MayReplace(dialogs_, this, ApplicationTitle(), *path, current_file_) &&
         SaveTo(*path);
}

bool MainWindow::SaveToKnownFile() {
  return current_file_.isEmpty() ? SaveData() : SaveTo(current_file_);
}

bool MainWindow::SaveTo(const QString& path) {
  bool saved = false;
  RunCommand([&] {
    SaveDataFile(LocalPath(path), document_.ParameterTexts(), document_.Tables());
    saved = true;
  });
  if (saved) {
    save_data_dialog_.file_name = path;
    MarkClean(path);
    recent_files_->Add(path);
    file_watcher_->Known();  // the change on disk is the window's own
  }
  return saved;
}

void MainWindow::LoadData() {
  open_data_dialog_.recent_folders = recent_files_->Folders();
  const std::optional<QString> path = dialogs_.ExecuteOpen(this, open_data_dialog_);
  if (!path) return;
  LoadFile(*path);
}

void MainWindow::LoadFile(const QString& path) {
  RunCommand([&] {
    // The file is read and checked whole before anything changes. The tables keep the column
    // widths the user gave them, as a reset does.
    Parameters parameters;
    DiagramTables loaded = document_.Tables();
    LoadDataFile(LocalPath(path), parameters, loaded);
    PushStep(document_.Replace(std::move(parameters), std::move(loaded)));
    open_data_dialog_.file_name = path;
    save_data_dialog_.file_name = path;
    MarkClean(path);
    recent_files_->Add(path);
    file_watcher_->Known();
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
    if (!MayReplace(dialogs_, this, ApplicationTitle(), save_picture_dialog_.file_name,
                    last_picture_file_)) {
      return;
    }
    // Nothing drawn yet on a surface that the first build made but could not draw on.
    if (saved.format->kind == render::FormatKind::kVector && !last_build_) return;
    // Written as it is made: rows of the surface as they are encoded, a vector picture as it is
    // drawn, so that a large diagram's file need not fit in memory.
    WriteStreamFile(saved.path, [&](FileOutput& out) {
      render::WriteBuiltPicture(last_build_.get(), Diagram->Surface().Image(), *saved.format, out);
    });
    last_picture_file_ = save_picture_dialog_.file_name;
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

// --- Printing -------------------------------------------------------------------------------

QPrinter* MainWindow::PrinterForBuild() {
  if (!last_build_) {
    dialogs_.ShowMessage(this, ApplicationTitle(),
                         QStringLiteral("Диаграмма ещё не построена: печатать нечего."));
    return nullptr;
  }
  if (!printer_) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(QStringLiteral("Pulsedex"));
  }
  TurnPageFor(*printer_, PrintedPart(*last_build_, Diagram->Surface().Image().size()).size());
  return printer_.get();
}

void MainWindow::OnPrint() {
  RunCommand([this] {
    QPrinter* printer = PrinterForBuild();
    if (printer == nullptr || !dialogs_.ExecutePrint(this, *printer, print_actual_size_)) return;
    PrintDiagram(*printer, *last_build_, Diagram->Surface().Image().size(), print_actual_size_);
  });
}

void MainWindow::OnPrintPreview() {
  RunCommand([this] {
    QPrinter* printer = PrinterForBuild();
    if (printer == nullptr) return;
    const std::shared_ptr<const render::BuiltDiagram> built = last_build_;
    const QSize surface = Diagram->Surface().Image().size();
    dialogs_.ShowPrintPreview(
        this, *printer, print_actual_size_,
        [this, built, surface](QPrinter& target, bool actual_size) {
          // Drawn from the preview's own loop: nothing may escape.
          RunCommand([&] { PrintDiagram(target, *built, surface, actual_size); });
        });
  });
}

// --- Help ------------------------------------------------------------------------------------

void MainWindow::OnHelp() {
  if (help_window_ == nullptr) help_window_ = new HelpWindow(this);
  help_window_->show();
  help_window_->raise();
  help_window_->activateWindow();
}

// --- What is kept between runs ---------------------------------------------------------------

void MainWindow::UseSettings(QSettings* settings) {
  settings_ = settings;
  recent_files_->UseSettings(settings);
  if (settings_ == nullptr) return;
  const WindowSettings window(*settings_);
  window.RestoreGeometry(*this);
  // A zoom the view does not offer (a settings file edited by hand) is left alone.
  const double zoom = window.Value(QStringLiteral("zoom"), 1.0).toDouble();
  if (std::isfinite(zoom) && zoom >= DiagramImage::NextZoom(0, -1) &&
      zoom <= DiagramImage::NextZoom(HUGE_VAL, +1)) {
    Diagram->SetZoom(zoom);
  }
  print_actual_size_ = window.Value(QStringLiteral("printActualSize"), false).toBool();
}

void MainWindow::SaveSession() {
  if (settings_ == nullptr) return;
  WindowSettings window(*settings_);
  window.SaveGeometry(*this);
  window.SetValue(QStringLiteral("zoom"), Diagram->Zoom());
  window.SetValue(QStringLiteral("printActualSize"), print_actual_size_);
  settings_->sync();
}

void MainWindow::OpenRecent(const QString& path) {
  if (!QFileInfo::exists(path)) {
    recent_files_->Remove(path);
    dialogs_.ShowMessage(this, ApplicationTitle(),
                         QStringLiteral("Файл %1 не найден; он убран из списка последних файлов.")
                             .arg(QDir::toNativeSeparators(path)));
    return;
  }
  OpenFile(path);
}

// --- Problems ---------------------------------------------------------------------------------

void MainWindow::ShowBuildOutcome(const std::vector<std::string>& messages,
                                  const std::optional<std::string>& error) {
  if (messages.empty() && !error) return;
  problems_panel_->UpdateNow();
  const std::string& first = messages.empty() ? *error : messages.front();
  const std::vector<Problem>& problems = problems_panel_->Problems();
  const bool listed = std::any_of(problems.begin(), problems.end(),
                                  [&](const Problem& p) { return p.build_message == first; });
  const size_t met = messages.size() + (error ? 1 : 0) - 1;
  const size_t further = std::max(met, problems.size() - (listed ? 1 : 0));
  if (further > 0) problems_panel_->show();
  if (messages.empty()) {
    dialogs_.ShowError(this, ApplicationTitle(), WithFurtherProblems(ErrorBoxText(first), further));
  } else {
    dialogs_.ShowMessage(this, ApplicationTitle(), WithFurtherProblems(ToQString(first), further));
  }
}

void MainWindow::OnToggleProblems() {
  problems_panel_->setVisible(!problems_panel_->isVisible());
  if (problems_panel_->isVisible()) problems_panel_->UpdateNow();
}

namespace {
// The background of the cells and fields that the problems panel lists.
const QColor kProblemMark(255, 214, 214);
}  // namespace

void MainWindow::MarkProblems() {
  std::array<QSet<QPoint>, std::size(kAllTables)> cells;
  std::array<bool, 3> fields{};
  for (const Problem& problem : problems_panel_->Problems()) {
    for (const Place& place : {problem.place, problem.cause}) {
      if (place.source == Source::kParameters) {
        fields[static_cast<size_t>(std::clamp(place.column, 0, 2))] = true;
      } else {
        cells[static_cast<size_t>(place.source) - 1].insert(QPoint(place.column, place.row));
      }
    }
  }
  for (TableId table : kAllTables) {
    Grid(table)->SetMarkedCells(std::move(cells[static_cast<size_t>(table)]), kProblemMark);
  }
  const std::array<QLineEdit*, 3> edits = ParameterFields();
  for (size_t i = 0; i < edits.size(); ++i) {
    QPalette palette = QApplication::palette(edits[i]);
    if (fields[i]) palette.setColor(QPalette::Base, kProblemMark);
    edits[i]->setPalette(palette);
  }
}

void MainWindow::GoToPlace(const Place& place) {
  pages_->setCurrentIndex(0);
  if (place.source == Source::kParameters) {
    QLineEdit* field = ParameterFields()[static_cast<size_t>(std::clamp(place.column, 0, 2))];
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return;
  }
  StringGrid* grid = Grid(static_cast<TableId>(static_cast<int>(place.source) - 1));
  grid->setFocus(Qt::OtherFocusReason);
  grid->SetCurrentCell(place.column, place.row);
}

// --- The data file on disk -----------------------------------------------------------------------

void MainWindow::ReloadChangedFile(const QString& path) {
  if (path != QFileInfo(current_file_).absoluteFilePath()) return;
  if (IsModified() &&
      !dialogs_.AskYesNo(this, ApplicationTitle(),
                         QStringLiteral("Файл «%1» изменён другой программой. Загрузить его "
                                        "заново? Несохранённые изменения будут потеряны.")
                             .arg(QFileInfo(path).fileName()))) {
    return;
  }
  LoadFile(current_file_);
}

}  // namespace pulsedex::app
