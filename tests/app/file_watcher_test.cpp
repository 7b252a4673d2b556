// SPDX-License-Identifier: MIT
// The data file changed by another program comes back into the window.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include "core/data_file.h"
#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

class FileWatch : public FormTest {
 protected:
  QString Path() const { return dir_.filePath(Q("watched.dtx")); }
  // Another program saves the file as editors do: a new file renamed over the old one.
  void ReplaceOnDisk(const std::string& end_time) {
    Parameters parameters;
    parameters.DrawEndTime = end_time;
    DiagramTables tables;
    ResetTables(tables);
    const QString temporary = dir_.filePath(Q("watched.tmp"));
    SaveDataFile(QFile::encodeName(temporary).toStdString(), parameters, tables);
    ASSERT_EQ(
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(Path()).constData()),
        0);
  }
  std::string EndTime() { return Form().Document().ParameterTexts().DrawEndTime; }
  bool EndTimeBecomes(const std::string& text) {
    return QTest::qWaitFor([&] { return EndTime() == text; });
  }
  QTemporaryDir dir_;
};

TEST_F(FileWatch, ChangesOnDiskReloadAskingOnlyOverUnsavedChanges) {
  dialogs_.save_answer = Path();
  Form().OnSaveData();
  ASSERT_TRUE(dialogs_.errors.empty());

  ReplaceOnDisk("300");
  ASSERT_TRUE(EndTimeBecomes("300"));
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_FALSE(Form().IsModified());

  // Again after the replace: the watch followed the new file. Unsaved changes make it ask.
  Widget<QLineEdit>(Form(), "Scale")->setText("3");
  dialogs_.yes_no_answer = false;
  ReplaceOnDisk("400");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs_.questions.empty(); }));
  EXPECT_TRUE(dialogs_.questions[0].contains(Q("«watched.dtx»")));
  EXPECT_EQ(EndTime(), "300");
  EXPECT_EQ(Form().Document().ParameterTexts().Scale, "3");

  dialogs_.yes_no_answer = true;
  ReplaceOnDisk("500");
  ASSERT_TRUE(EndTimeBecomes("500"));
  EXPECT_EQ(dialogs_.questions.size(), 2u);
  EXPECT_EQ(Form().Document().ParameterTexts().Scale, "2");
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(FileWatch, TheWindowsOwnSavesAreNoChange) {
  dialogs_.save_answer = Path();
  Form().OnSaveData();
  for (const char* end_time : {"150", "160"}) {
    Widget<QLineEdit>(Form(), "DrawEndTime")->setText(Q(end_time));
    dialogs_.save_changes_answer = SaveAnswer::kYes;
    Form().OnSaveData();
  }
  // An edit not saved yet: a reload taking the saves for a change would have to ask.
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText(Q("170"));
  // Long enough for the watch to have seen the saves and settled.
  QTest::qWait(800);
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_EQ(EndTime(), "170");
  EXPECT_TRUE(dialogs_.errors.empty());
}

}  // namespace
}  // namespace pulsedex::app
