// SPDX-License-Identifier: MIT
// The main window with its controls, menu and commands. The rules live in the core; the
// commands here are the thin shell that calls them.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "core/canvas.h"
#include "core/diagram_tables.h"
#include "render/picture.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QUndoStack;

namespace pulsedex::app {

class AboutDialog;
class DiagramImage;
class StringGrid;

class MainWindow : public QMainWindow, private MessageSink {
  Q_OBJECT

 public:
  // `dialogs` shows every box and dialog; it must outlive the window.
  explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The widgets and commands by role. Each keeps the name the window's designer gave it as its
  // objectName, so that tests and automation find it by that name; docs/window-names.md maps
  // the names to these members. Names that the diagram's rules use (Signals, Scale, ...) are
  // the same in both.

  // The menu bar and its commands.
  QMenuBar* menu_bar_;
  QAction* file_menu_action_;     // "Файл"
  QAction* new_action_;           // "Новая диаграмма"
  QAction* load_data_action_;     // "Загрузить данные"
  QAction* save_data_action_;     // "Сохранить данные"
  QAction* save_picture_action_;  // "Сохранить диаграмму"
  QAction* exit_action_;          // "Выход"
  QMenu* edit_menu_ = nullptr;    // "Правка"
  QAction* undo_action_ = nullptr;
  QAction* redo_action_ = nullptr;
  QAction* diagram_menu_action_;  // "Диаграмма"
  QAction* build_action_;         // "Построить диаграмму"
  QAction* copy_action_;          // "Копировать"
  QAction* zoom_in_action_ = nullptr;
  QAction* zoom_out_action_ = nullptr;
  QAction* zoom_reset_action_ = nullptr;
  QAction* help_menu_action_;  // "?"
  QAction* about_action_;      // "О программе..."

  // The two pages: the tables and parameters, and the picture.
  QTabWidget* pages_;
  QWidget* data_page_;
  QWidget* diagram_page_;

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

  // The diagram: the three tables and the flag `DiagramBuilt` (in `Tables().DiagramBuilt`).
  DiagramTables& Tables() { return tables_; }
  // The texts of the three parameter fields as typed.
  Parameters CurrentParameters() const;
  // After program writes to the tables: the grids show them (counts, texts, editors).
  void TablesChanged();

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

  // The view of the diagram: its zoom (1 is one screen pixel per surface pixel) and the area
  // that scrolls it.
  QScrollArea* DiagramScroll() { return diagram_scroll_; }

  // Runs a command: what escapes it is shown in an error box captioned with the application's
  // title, with a full stop added, and the program goes on.
  void RunCommand(const std::function<void()>& command);

 public Q_SLOTS:
  // The commands, one for each menu entry (and the build button).
  void OnNew();
  void OnLoadData();
  void OnSaveData();
  void OnSavePicture();
  void OnExit();
  void OnBuild();
  void OnCopy();
  void OnAbout();
  void OnUndo();
  void OnRedo();
  void OnZoomIn();
  void OnZoomOut();
  void OnZoomReset();

  // The editing rules of the three tables, run on each commit of a cell editor.
  void SignalsSetEditText(int col, int row, const std::string& value);
  void TimingsSetEditText(int col, int row, const std::string& value);
  void CommentsSetEditText(int col, int row, const std::string& value);

  // Draws the built diagram on the surface again; nothing before the first build.
  void DiagramPaint();

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The constructor's parts, in the order it runs them (the order widgets are made in is the
  // focus chain wherever no tab order is set).
  void CreateMenus();
  void CreateDiagramPage();
  void CreateDataPage();
  void ConnectCommands();

  void ResetTables();
  // Saves through the dialog, or straight to the known file when `to_known_file` and there is
  // one; false when cancelled or failed (the failure shown).
  bool SaveData(bool to_known_file = false);
  void LoadData();
  void MarkClean(const QString& file);
  void UpdateCaption();
  void RecordCommit(TableId table, int col, int row, const std::string& value);
  // Runs a change of the whole tables (and of the parameter texts when `parameters`) as one
  // undo step.
  void RecordTablesChange(bool parameters, const std::function<void()>& change);
  void ShowParameters(const Parameters& parameters);
  void LayOutDiagramPage();
  void Build();
  void ShowMessage(const std::string& text) override;  // the segment message
  void UpdateDiagramArea();

  // Where a control of data_box_ sits at design and how it follows the box's height.
  struct Placement {
    QWidget* widget;
    QRect design;
    bool follows_bottom;  // anchored to the bottom only: keeps its distance from it
    bool stretches;       // anchored to top and bottom: takes up the change
  };

  Dialogs& dialogs_;
  DiagramTables tables_;
  // What the last build drew from, for the vector pictures saved and copied until the next one;
  // null before a build drew.
  std::shared_ptr<const render::BuiltDiagram> last_build_;
  std::vector<Placement> placements_;
  QScrollArea* diagram_scroll_ = nullptr;
  QUndoStack* undo_stack_ = nullptr;
  QString current_file_;
  bool fields_dirty_ = false;
  bool destroying_ = false;
  Parameters undo_parameters_;  // the parameter texts as undo steps see them
  QMenu* file_menu_ = nullptr;
  QMenu* diagram_menu_ = nullptr;
  QMenu* help_menu_ = nullptr;
  AboutDialog* about_dialog_ = nullptr;  // made when first shown
};

// The application's title as the error boxes show it (the executable's name).
QString ApplicationTitle();
// The message as the application's error box shows it, ending in a full stop.
QString ErrorBoxText(const std::string& message);

}  // namespace pulsedex::app
