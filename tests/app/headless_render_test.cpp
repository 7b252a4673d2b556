// SPDX-License-Identifier: MIT
// The command-line tool must draw what the window's first build draws, byte for byte.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/diagram_image.h"
#include "core/data_file.h"
#include "form_fixture.h"
#include "render/output_format.h"
#include "render/picture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Widget;

// The renderer needs a sink for its messages. This one gathers them in a list, so rendering opens
// no dialog.
class RecordedMessages : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

class HeadlessRender : public FormTest {
 protected:
  // A diagram that needs more than the picture control in both directions.
  std::string WriteLargeDiagram() {
    Parameters p;
    p.DrawEndTime = "500";
    DiagramTables t;
    ResetTables(t);
    // Row 1 holds the times and rows 2 to 13 the signals; the last row, 14, stays empty.
    t.Signals.SetRowCount(15);
    // Columns 3 to 21 get the times 0, 25 and so on up to 450, which stays within the end time of
    // 500.
    for (int c = 3; c < 22; ++c) t.Signals.SetCell(c, 1, std::to_string((c - 3) * 25));
    for (int r = 2; r < 14; ++r) {
      t.Signals.SetCell(1, r, "s" + std::to_string(r));
      t.Signals.SetCell(2, r, r % 2 ? "M" : "S");
      // A cell is 0 where column plus row divides by 3: column 3 in row 3 gives 6 and a 0, column
      // 4 gives 7 and a 1.
      for (int c = 3; c < 22; ++c) t.Signals.SetCell(c, r, (c + r) % 3 ? "1" : "0");
    }
    const std::string path = dir_.filePath("large.dtx").toStdString();
    SaveDataFile(path, p, t);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(HeadlessRender, SamePixelsAndBitmapBytesAsTheWindowsFirstBuild) {
  const std::string examples = PULSEDEX_EXAMPLES;
  for (const std::string& path :
       {examples + "/spi-transfer.dtx", examples + "/bus-x-z.dtx", WriteLargeDiagram()}) {
    SCOPED_TRACE(path);
    form_ = std::make_unique<MainWindow>(dialogs_);  // a fresh window: its first build
    form_->show();
    dialogs_.open_answer = QString::fromStdString(path);
    Form().OnLoadData();
    Form().OnBuild();
    ASSERT_TRUE(dialogs_.errors.empty());
    // A reference into the window's own surface, valid until the next round replaces form_.
    const QImage& window = Widget<DiagramImage>(Form(), "Diagram")->Surface().Image();

    Parameters parameters;
    DiagramTables tables;
    ResetTables(tables);
    LoadDataFile(path, parameters, tables);
    RecordedMessages sink;
    render::RenderOptions options;
    // The separator is set explicitly to the system's, since a different one would change the
    // drawn numbers and with them the pixels.
    options.decimal_separator = render::SystemDecimalSeparator();
    EXPECT_EQ(render::RenderFirstBuild(parameters, tables, options, sink), window);

    const QString saved = dir_.filePath("window.bmp");
    dialogs_.save_answer = saved;
    dialogs_.yes_no_answer = true;  // the picture of the diagram before is replaced
    Form().OnSavePicture();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are compared as whole strings with their lengths, so zero bytes in the bitmap do
    // not cut the comparison short.
    EXPECT_EQ(file.readAll().toStdString(),
              render::RenderPicture(parameters, tables, *render::FindFormat("bmp"), options, sink));
  }
}

}  // namespace
}  // namespace pulsedex::app
