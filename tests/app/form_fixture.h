// SPDX-License-Identifier: MIT
// A main window driven through its real widgets, with dialogs that answer without a loop.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/string_grid.h"
#include "find_widget.h"

namespace pulsedex::app::testing_support {

class FakeDialogs : public Dialogs {
 public:
  struct Box {
    QString caption;
    QString text;
  };
  std::vector<Box> errors;
  std::vector<Box> messages;
  std::optional<QString> open_answer;
  std::optional<QString> save_answer;
  int modal_shown = 0;
  // The answer to "save the changes first?", and how often it was asked.
  SaveAnswer save_changes_answer = SaveAnswer::kNo;
  int save_changes_asked = 0;
  QDialog* last_modal = nullptr;

  void ShowError(QWidget*, const QString& caption, const QString& text) override {
    errors.push_back({caption, text});
  }
  void ShowMessage(QWidget*, const QString& caption, const QString& text) override {
    messages.push_back({caption, text});
  }
  SaveAnswer AskSaveChanges(QWidget*, const QString&, const QString&) override {
    ++save_changes_asked;
    return save_changes_answer;
  }
  // The answer to a yes-or-no question, and the questions asked.
  bool yes_no_answer = false;
  std::vector<QString> yes_no_asked;
  bool AskYesNo(QWidget*, const QString&, const QString& text) override {
    yes_no_asked.push_back(text);
    return yes_no_answer;
  }
  std::optional<QString> ExecuteOpen(QWidget*, FileDialogSettings& settings) override {
    if (open_answer) settings.file_name = *open_answer;
    return open_answer;
  }
  std::optional<QString> ExecuteSave(QWidget*, FileDialogSettings& settings) override {
    if (save_answer) settings.file_name = *save_answer;
    return save_answer;
  }
  int ExecModal(QDialog* dialog) override {
    ++modal_shown;
    last_modal = dialog;
    return 1;
  }
};

// A window shown and active, as a user finds the program after starting it.
inline void ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

class FormTest : public testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<MainWindow>(dialogs_);
    ShowActive(*form_);
  }

  MainWindow& Form() { return *form_; }

  // Changes the window's tables as a program would, straight through the document (no undo step);
  // the grids follow.
  void EditTables(const std::function<void(DiagramTables&)>& change) {
    DiagramTables tables = Form().Tables();
    change(tables);
    Form().Document().Replace(Form().Document().ParameterTexts(), std::move(tables));
  }

 public:
  // A press and release on a cell of the table (table coordinates, not fixed ones).
  static void ClickCell(StringGrid* grid, int col, int row) {
    const QModelIndex index =
        grid->Model()->index(row - grid->Table().FixedRows(), col - grid->Table().FixedCols());
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(index).center());
  }

  static void Type(StringGrid* grid, const QString& text) {
    ASSERT_NE(grid->Editor(), nullptr);
    QTest::keyClicks(grid->Editor(), text);
  }

  static void Key(StringGrid* grid, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_NE(grid->Editor(), nullptr);
    QTest::keyClick(grid->Editor(), key, mods);
  }

  static std::string Cell(StringGrid* grid, int col, int row) {
    return grid->Table().Cell(col, row);
  }

  // What the header shows over a column / beside a row (table coordinates).
  static QString ColumnHeader(StringGrid* grid, int col) {
    return grid->Model()
        ->headerData(col - grid->Table().FixedCols(), Qt::Horizontal, Qt::DisplayRole)
        .toString();
  }
  static QString RowHeader(StringGrid* grid, int row) {
    return grid->Model()
        ->headerData(row - grid->Table().FixedRows(), Qt::Vertical, Qt::DisplayRole)
        .toString();
  }

 protected:
  FakeDialogs dialogs_;
  std::unique_ptr<MainWindow> form_;
};

inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace pulsedex::app::testing_support
