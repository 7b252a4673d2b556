// SPDX-License-Identifier: MIT
// Unit `main`: the main window TForm1 with its controls, menu and commands. The rules live in
// the core; the handlers here are the thin shell that calls them.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "core/canvas.h"
#include "core/diagram_tables.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;

namespace pulsedex::app {

class DiagramImage;
class StringGrid;

class TForm1 : public QMainWindow, private MessageSink {
  Q_OBJECT

 public:
  // `dialogs` shows every box and dialog; it must outlive the window.
  explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, in the form's declaration order (designer names).
  QGroupBox* GroupBox1;
  StringGrid* Signals;
  QLabel* Label2;
  StringGrid* Timings;
  QLabel* Label3;
  StringGrid* Comments;
  QPushButton* StartButton;
  QLabel* Label4;
  QLabel* Label5;
  QLineEdit* Scale;
  QLineEdit* DrawEndTime;
  QLabel* Label6;
  QMenuBar* MainMenu1;
  QAction* N1;
  QAction* N2;
  QAction* N3;
  QAction* N4;
  QAction* N5;
  QAction* N6;
  QAction* N7;
  QAction* N8;
  QAction* N9;
  QAction* N10;
  FileDialogSettings OpenDialog1;
  FileDialogSettings SaveDialog1;
  QLineEdit* DrawStep;
  QLabel* Label1;
  FileDialogSettings SavePictureDialog1;
  QAction* N11;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  DiagramImage* Diagram;

  // The diagram: the three tables and the flag `DiagramBuilt` (in `Tables().DiagramBuilt`).
  DiagramTables& Tables() { return tables_; }
  // The texts of the three parameter fields as typed.
  Parameters CurrentParameters() const;
  // After program writes to the tables: the grids show them (counts, texts, editors).
  void TablesChanged();

  // Runs a command: what escapes it is shown in an error box captioned with the application's
  // title, with a full stop added, and the program goes on.
  void RunCommand(const std::function<void()>& command);

 public Q_SLOTS:
  // Event handlers (published methods).
  void SignalsSetEditText(int col, int row, const std::string& value);
  void StartButtonClick();
  void DiagramPaint();
  void FormCreate();
  void N3Click();
  void N4Click();
  void N6Click();
  void N2Click();
  void N9Click();
  void TimingsSetEditText(int col, int row, const std::string& value);
  void N5Click();
  void N11Click();
  void CommentsSetEditText(int col, int row, const std::string& value);
  void N10Click();

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ResetTables();
  void SaveData();
  void LoadData();
  void Build();
  void ShowMessage(const std::string& text) override;  // the segment message
  void UpdateDiagramArea();

  // Where a control of GroupBox1 sits at design and how it follows the box's height.
  struct Placement {
    QWidget* widget;
    QRect design;
    bool follows_bottom;  // anchored to the bottom only: keeps its distance from it
    bool stretches;       // anchored to top and bottom: takes up the change
  };

  Dialogs& dialogs_;
  DiagramTables tables_;
  std::vector<Placement> placements_;
  QMenu* file_menu_ = nullptr;
  QMenu* diagram_menu_ = nullptr;
  QMenu* help_menu_ = nullptr;
};

// The unit-level instance.
extern TForm1* Form1;

// The application's title as the error boxes show it (the executable's name).
QString ApplicationTitle();
// The message as the application's error box shows it: a full stop is added unless the text
// is empty or already ends in a character not after "." (the VCL's rule).
QString ErrorBoxText(const std::string& message);
// The user's decimal separator, for Scale.
std::string DecimalSeparator();

}  // namespace pulsedex::app
