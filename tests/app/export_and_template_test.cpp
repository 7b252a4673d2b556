// SPDX-License-Identifier: MIT
// "Файл → Экспорт" and "Файл → Новая по образцу..." through the window's menu and its dialogs.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUndoStack>

#include "app/export_menu.h"
#include "core/data_file.h"
#include "form_fixture.h"
#include "interop/templates.h"
#include "render/output_format.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

class ExportAndTemplate : public FormTest {
 protected:
  QString PathOf(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  static std::string Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
  }
  void Export(const char* format, const QString& path) {
    dialogs_.save_answer = path;
    Widget<QAction>(Form(), (std::string("ExportAction_") + format).c_str())->trigger();
  }
  std::string Saved() const {
    return WriteDataFile(form_->Document().ParameterTexts(), form_->Document().Tables());
  }
  QTemporaryDir dir_;
};

// Each entry writes what its format's writer makes of the tables, with the window's options
// (LaTeX as a whole document), without a build; the writers' notes are shown afterwards.
TEST_F(ExportAndTemplate, EachExportWritesWhatItsFormatWritesOfTheTables) {
  Form().LoadFile(QString::fromUtf8(PULSEDEX_EXAMPLES "/bus-x-z.dtx"));
  ASSERT_TRUE(dialogs_.errors.empty());
  const DiagramDocument& document = Form().Document();
  for (const char* name : {"tikz", "vcd", "wavejson"}) {
    SCOPED_TRACE(name);
    const render::OutputFormat* format = render::FindFormat(name);
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->kind, render::FormatKind::kText);
    const QString path = PathOf(name);
    dialogs_.messages.clear();
    Export(name, path);
    EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
    const TextExport expected = format->text->write(document.ParameterTexts(), document.Tables(),
                                                    ExportMenu::WindowOptions(*format->text));
    EXPECT_EQ(Read(path), expected.text);
    ASSERT_EQ(dialogs_.messages.size(), expected.notes.empty() ? 0u : 1u);
    for (const std::string& note : expected.notes) {
      EXPECT_TRUE(dialogs_.messages[0].text.contains(QString::fromStdString(note)));
    }
  }
  EXPECT_TRUE(Read(PathOf("tikz")).starts_with("\\documentclass"));
  // The S box the dump cannot show is named in the notes.
  dialogs_.messages.clear();
  Export("vcd", PathOf("again.vcd"));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.startsWith(Q("Записано. Формат VCD передаёт не всё:\n• ")));
}

// A file that cannot be made and a diagram the format cannot carry each end in a message that
// says what went wrong, and nothing is written.
TEST_F(ExportAndTemplate, FailuresSayWhyInRussianAndWriteNothing) {
  Export("vcd", PathOf("no/x.vcd"));
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text,
            Q("Не удалось создать «") + PathOf("no/x.vcd") + Q("»: такой папки нет."));

  dialogs_.errors.clear();
  EditTables([](DiagramTables& t) {
    t.Signals.SetColCount(7);
    t.Signals.SetRowCount(4);
    const char* times[] = {"0", "20", "10"};  // the last goes back
    for (int c = 0; c < 3; ++c) t.Signals.SetCell(3 + c, 1, times[c]);
    t.Signals.SetCell(1, 2, "a");
    t.Signals.SetCell(2, 2, "S");
    t.Signals.SetCell(3, 2, "0");
    t.Signals.SetCell(4, 2, "1");
    t.Signals.SetCell(5, 2, "0");
  });
  Export("wavejson", PathOf("backwards.json"));
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(
      dialogs_.errors[0].text.startsWith(Q("Диаграмму нельзя записать в формате WaveJSON: ")))
      << dialogs_.errors[0].text.toStdString();
  EXPECT_FALSE(QFile::exists(PathOf("backwards.json")));

  // Cancelled: nothing happens.
  dialogs_.errors.clear();
  dialogs_.save_answer.reset();
  Widget<QAction>(Form(), "ExportAction_vcd")->trigger();
  EXPECT_TRUE(dialogs_.errors.empty());
}

// The dialog's choice gives the same diagram as `pulsedex-cli new` with the same options, as one
// undo step after asking about unsaved changes; a cancelled dialog changes nothing.
TEST_F(ExportAndTemplate, TemplateDialogMakesTheToolsDiagram) {
  for (int index = 0; index < 5; ++index) {
    const std::string name(interop::TemplateNames()[static_cast<size_t>(index)]);
    SCOPED_TRACE(name);
    Widget<QLineEdit>(Form(), "DrawEndTime")->setText(QString::number(7 + index));  // unsaved
    const std::string before = Saved();
    dialogs_.save_changes_asked = 0;
    dialogs_.answer_modal = [index](QDialog* dialog) {
      Widget<QComboBox>(*dialog, "TemplateBox")->setCurrentIndex(index);
      Widget<QSpinBox>(*dialog, "ModeBox")->setValue(1);
      Widget<QSpinBox>(*dialog, "ByteBox")->setValue(0x96);
      Widget<QSpinBox>(*dialog, "AddressBox")->setValue(0x2B);
      return int{QDialog::Accepted};
    };
    Form().OnNewFromTemplate();
    EXPECT_EQ(dialogs_.save_changes_asked, 1);
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
    Parameters parameters;
    DiagramTables tables;
    interop::MakeTemplate(name, {.spi_mode = 1, .byte = 0x96, .address = 0x2B}, parameters, tables);
    EXPECT_EQ(Saved(), WriteDataFile(parameters, tables));
    EXPECT_FALSE(Form().IsModified());
    Form().OnUndo();
    EXPECT_EQ(Saved(), before);
  }
  const std::string before = Saved();
  dialogs_.answer_modal = [](QDialog*) { return int{QDialog::Rejected}; };
  Form().OnNewFromTemplate();
  EXPECT_EQ(Saved(), before);
}

}  // namespace
}  // namespace pulsedex::app
