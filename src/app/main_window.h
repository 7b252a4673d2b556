// SPDX-License-Identifier: MIT
// The main window with its controls, menu and commands. The rules live in the core; the
// commands here are the thin shell that calls them.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/document_command.h"
#include "core/canvas.h"
#include "core/diagram_document.h"
#include "core/diagram_model.h"
#include "render/picture.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSettings;
class QSplitter;
class QTabWidget;
class QUndoStack;

namespace pulsedex::app {

class AboutDialog;
class BuildRunner;
class DiagramImage;
class ExportMenu;
class FileWatcher;
class HelpWindow;
class PreviewPane;
class ProblemsPanel;
class RecentFiles;
class StatusBar;
class StringGrid;
class TableEditing;

class MainWindow : public QMainWindow, private MessageSink {
  Q_OBJECT

 public:
  // `dialogs` shows every box and dialog; it must outlive the window.
  explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // What the picture save dialog offers and remembers between uses.
  FileDialogSettings& SavePictureDialog() { return save_picture_dialog_; }

  // The diagram the window shows; the grids and the fields follow every change of it.
  DiagramDocument& Document() { return document_; }
  const DiagramTables& Tables() const { return document_.Tables(); }

  // The data file the diagram was last loaded from or saved to; empty before either.
  QString CurrentFile() const { return current_file_; }
  // True when a cell, a parameter text or the tables changed since the start, the last reset,
  // load or successful save (and no undo went back to that point).
  bool IsModified() const;
  QUndoStack* UndoStack() { return undo_stack_; }
  // Loads a data file as "Загрузить данные" does after its dialog; errors are shown.
  void LoadFile(const QString& path);
  // Loads a file handed in from outside (a drop): asks first about unsaved changes.
  void OpenFile(const QString& path);
  // A drag entering, moving over or dropped on any widget of the window: one carrying a local
  // file is taken (a drop then opens the file) and true is returned; others are left alone.
  bool HandleDragEvent(QEvent* event);
  // Asks "Сохранить изменения в диаграмме?" when there are unsaved changes; true when the
  // command that asked may go on.
  bool MayDiscardChanges();

  // Restores the window's size, place and zoom, the recent files and the print choice from
  // `settings`, and keeps them there from now on (the window's own state when it closes);
  // `settings` must outlive the window. Without it nothing is read or kept.
  void UseSettings(QSettings* settings);
  // The data files used last, newest first.
  RecentFiles& Recent() { return *recent_files_; }
  // Opens a file of "Последние файлы": one that is gone is dropped from the list, with a message.
  void OpenRecent(const QString& path);

  // The view of the diagram: its zoom (1 is one screen pixel per surface pixel) and the area
  // that scrolls it.
  QScrollArea* DiagramScroll() { return diagram_scroll_; }

  // Runs a command: what escapes it is shown in an error box captioned with the application's
  // title, with a full stop added, and the program goes on.
  void RunCommand(const std::function<void()>& command);

  // The undo history's budget: past it the oldest steps are dropped, never the newest.
  static constexpr size_t kHistoryBudget = size_t{64} << 20;
  void SetHistoryBudget(size_t bytes) { history_budget_ = bytes; }
  size_t HistoryBytes() const { return history_.bytes; }

 public Q_SLOTS:
  // The commands, one for each menu entry (and the build button).
  void OnNew();
  void OnNewFromTemplate();
  void OnLoadData();
  void OnSaveData();
  void OnSaveDataAs();
  void OnSavePicture();
  void OnPrint();
  void OnPrintPreview();
  void OnExit();
  void OnBuild();
  void OnCopy();
  void OnAbout();
  void OnHelp();
  void OnUndo();
  void OnRedo();
  void OnZoomIn();
  void OnZoomOut();
  void OnZoomReset();
  // The spreadsheet commands of the tables (app/table_editing.h).
  void OnCutCells();
  void OnCopyCells();
  void OnPasteCells();
  void OnClearCells();
  void OnSelectAllCells();
  void OnInsertRows();
  void OnDeleteRows();
  void OnInsertColumns();
  void OnDeleteColumns();
  void OnShiftTime();
  void OnFill();
  void OnFitDrawing();
  void OnToggleProblems();
  void OnTogglePreview();
  void OnPreviewBelow();

  // The editing rules of the three tables, run on each commit of a cell editor.
  void SignalsSetEditText(int col, int row, const std::string& value);
  void TimingsSetEditText(int col, int row, const std::string& value);
  void CommentsSetEditText(int col, int row, const std::string& value);

  // Draws the built diagram on the surface again; nothing before the first build.
  void DiagramPaint();

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // A command of the menus; Commands() lists them all, in menu order.
  enum MenuIndex { kFileMenu, kEditMenu, kViewMenu, kDiagramMenu, kHelpMenu };
  struct Command {
    MenuIndex menu;
    QAction* MainWindow::*member;
    const char* name;  // objectName
    const char* text;  // UTF-8
    const char* tip;   // UTF-8; the first shortcut is added to it
    QList<QKeySequence> shortcuts;
    void (MainWindow::*slot)();
  };
  static const std::vector<Command>& Commands();

  // The constructor's parts, in the order it runs them (the order widgets are made in is the
  // focus chain wherever no tab order is set).
  void CreateMenus();
  void CreateRecentMenu();
  void CreateDiagramPage();
  void CreateDataPage();
  void ConnectCommands();

  // Saves through the dialog; false when cancelled or failed (the failure shown).
  bool SaveData();
  // The same, straight to the file last loaded or saved when there is one.
  bool SaveToKnownFile();
  bool SaveTo(const QString& path);
  void LoadData();
  void MarkClean(const QString& file);
  void UpdateCaption();
  // What a change of settings needs to keep when the window closes.
  void SaveSession();
  // The printer the print commands share (its choices hold for the run), set up for the last
  // build's picture; null with a message when nothing was built yet.
  QPrinter* PrinterForBuild();
  StringGrid* Grid(TableId table) const;
  void CommitCell(TableId table, int col, int row, const std::string& value);
  void EditParameter(ParameterId id, const QString& text);
  // The three parameter fields in the order of ParameterId (a problem's column names one).
  std::array<QLineEdit*, 3> ParameterFields() const { return {Scale, DrawEndTime, DrawStep}; }
  // Records a change already made as one undo step, merged with the step before when both come
  // from the same visit to one place.
  void PushStep(DocumentChange change, MergeKey key = {});
  void KeepHistoryInBudget();
  void EndVisits();
  // The grids and fields show what `change` changed.
  void ShowChange(const DocumentChange& change);
  void ShowParameters();
  void LayOutDiagramPage();
  void Build();
  const DiagramModel& Model();
  // False when the user cancelled the pass; `started` is when the command began.
  bool Paint(const DiagramModel& model, const std::optional<QElapsedTimer>& started = std::nullopt);
  void ShowMessage(const std::string& text) override;  // the segment message
  // After a build: one box with the first message it met, and how many more problems the
  // panel lists.
  void ShowBuildOutcome(const std::vector<std::string>& messages,
                        const std::optional<std::string>& error);
  // The panel's problems marked in the tables and fields; going to one's place.
  void MarkProblems();
  void GoToPlace(const Place& place);
  // The data file changed on disk: loaded again, after asking when there are unsaved changes.
  void ReloadChangedFile(const QString& path);
  // The parts of eventFilter: each true when it took the event.
  bool FilterFieldShortcut(QObject* object, QEvent* event);
  bool FilterDrag(QObject* object, QEvent* event);
  bool FilterZoomWheel(QObject* object, QEvent* event);
  // The diagram page's margins follow the window's size.
  void FollowResize(QObject* object);
  void UpdateDiagramArea();
  // The preview shown or hidden, beside or below the tables, as the View menu says; as the user
  // left it at the start.
  void ArrangePreview();
  void RestorePreview();

  // The widgets and commands by role. Each keeps the name the window's designer gave it as its
  // objectName, by which tests and automation find it; docs/window-names.md maps the names to
  // these members. Names that the diagram's rules use (Signals, Scale, ...) are the same in both.

  // The menu bar and its commands.
  QMenuBar* menu_bar_;
  QAction* file_menu_action_;      // "Файл"
  QAction* new_action_;            // "Новая диаграмма"
  QAction* load_data_action_;      // "Загрузить данные"
  QAction* save_data_action_;      // "Сохранить данные"
  QAction* save_data_as_action_;   // "Сохранить данные как..."
  QMenu* recent_menu_ = nullptr;   // "Последние файлы"
  QAction* save_picture_action_;   // "Сохранить диаграмму"
  QAction* print_action_;          // "Печать..."
  QAction* print_preview_action_;  // "Предварительный просмотр"
  QAction* exit_action_;           // "Выход"
  QMenu* edit_menu_ = nullptr;     // "Правка"
  QAction* undo_action_ = nullptr;
  QAction* redo_action_ = nullptr;
  QAction* cut_cells_action_ = nullptr;
  QAction* copy_cells_action_ = nullptr;
  QAction* paste_cells_action_ = nullptr;
  QAction* clear_cells_action_ = nullptr;
  QAction* select_all_action_ = nullptr;
  QAction* insert_rows_action_ = nullptr;
  QAction* delete_rows_action_ = nullptr;
  QAction* insert_columns_action_ = nullptr;
  QAction* delete_columns_action_ = nullptr;
  QAction* shift_time_action_ = nullptr;
  QAction* fill_action_ = nullptr;
  QAction* diagram_menu_action_;  // "Диаграмма"
  QAction* build_action_;         // "Построить диаграмму"
  QAction* copy_action_;          // "Копировать"
  QAction* zoom_in_action_ = nullptr;
  QAction* zoom_out_action_ = nullptr;
  QAction* zoom_reset_action_ = nullptr;
  QAction* fit_action_ = nullptr;            // "Вписать"
  QAction* preview_action_ = nullptr;        // "Предпросмотр", in "Вид"
  QAction* preview_below_action_ = nullptr;  // "Предпросмотр под таблицами"
  QAction* problems_action_ = nullptr;       // "Проблемы"
  QAction* help_menu_action_;                // "?"
  QAction* help_action_;                     // "Справка"
  QAction* about_action_;                    // "О программе..."

  // The two pages: the tables and parameters, and the picture.
  QTabWidget* pages_;
  QWidget* data_page_;
  QWidget* diagram_page_;

  // The data page: the box below, and the preview beside or below it.
  QSplitter* data_splitter_ = nullptr;
  // The split saved last, put back once the window shows: before, the splitter has no size to
  // share out and would squeeze it.
  QByteArray saved_split_;
  QScrollArea* data_scroll_ = nullptr;
  PreviewPane* preview_ = nullptr;
  // The data page: one box holding the three tables with their captions, the three parameter
  // fields with theirs, and the build button.
  QGroupBox* data_box_;
  QLabel* signals_label_;
  StringGrid* Signals;
  QLabel* timings_label_;
  StringGrid* Timings;
  QLabel* comments_label_;
  StringGrid* Comments;
  QLabel* scale_label_;
  QLineEdit* Scale;
  QLabel* end_time_label_;
  QLineEdit* DrawEndTime;
  QLabel* step_label_;
  QLineEdit* DrawStep;
  QPushButton* StartButton;

  // The diagram page: the picture control.
  DiagramImage* Diagram;

  // What the file dialogs offer and remember between uses.
  FileDialogSettings open_data_dialog_;
  FileDialogSettings save_data_dialog_;
  FileDialogSettings save_picture_dialog_;

  Dialogs& dialogs_;
  DiagramDocument document_;
  // The document read for the build and its repaints, again only when it has changed.
  DiagramModelCache model_cache_;
  HistoryMeter history_;  // outlives undo_stack_, whose steps update it
  size_t history_budget_ = kHistoryBudget;
  // What the last build drew from, for the vector pictures saved and copied until the next one;
  // null before a build drew.
  std::shared_ptr<const render::BuiltDiagram> last_build_;
  BuildRunner* build_runner_ = nullptr;
  QScrollArea* diagram_scroll_ = nullptr;
  QUndoStack* undo_stack_ = nullptr;
  QString current_file_;
  bool destroying_ = false;
  int document_listener_ = 0;
  uint64_t field_visit_ = 0;  // a stay in a parameter field; its edits merge into one step
  int zoom_wheel_delta_ = 0;  // Ctrl+wheel turned short of a whole step
  QMenu* file_menu_ = nullptr;
  QMenu* diagram_menu_ = nullptr;
  QMenu* view_menu_ = nullptr;  // "Вид"
  QMenu* help_menu_ = nullptr;
  AboutDialog* about_dialog_ = nullptr;  // made when first shown
  // "Файл → Новая по образцу..." and "Файл → Экспорт".
  QAction* new_from_template_action_ = nullptr;
  ExportMenu* export_menu_ = nullptr;
  HelpWindow* help_window_ = nullptr;  // made when first shown
  RecentFiles* recent_files_ = nullptr;
  QSettings* settings_ = nullptr;
  // The last picture file written: saving over it again asks nothing.
  QString last_picture_file_;
  std::unique_ptr<QPrinter> printer_;
  bool print_actual_size_ = false;  // print at the natural size instead of fitting the page
  TableEditing* table_editing_ = nullptr;
  ProblemsPanel* problems_panel_ = nullptr;
  StatusBar* status_bar_ = nullptr;
  FileWatcher* file_watcher_ = nullptr;
  // While a build runs: the segment messages it met, shown afterwards in one box.
  std::vector<std::string>* build_messages_ = nullptr;
};

// The application's title as the error boxes show it (the executable's name).
QString ApplicationTitle();
// The message as the application's error box shows it, ending in a full stop.
QString ErrorBoxText(const std::string& message);

}  // namespace pulsedex::app
