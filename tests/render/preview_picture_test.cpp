// SPDX-License-Identifier: MIT
#include "render/preview_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "core/data_file.h"
#include "core/diagram_document.h"
#include "core/diagram_drawing.h"
#include "render/picture.h"
#include "render/raster_canvas.h"

namespace pulsedex::render {
namespace {

class NoMessages : public MessageSink {
  void ShowMessage(const std::string&) override {}
};

struct Example {
  Parameters parameters;
  DiagramTables tables;
};

Example Load(const char* name) {
  Example e;
  LoadDataFile(std::string(PULSEDEX_EXAMPLES) + "/" + name, e.parameters, e.tables);
  return e;
}

// The whole pass on a raster surface of the diagram's size, or only what touches `region`.
QImage Raster(const DiagramModel& model, std::optional<DiagramDrawing::Region> region = {}) {
  NoMessages messages;
  const DiagramDrawing::SurfaceNeed need = MeasureBuildNeed(model, messages);
  RasterCanvas canvas;
  canvas.SetSize(need.width, need.height);
  DiagramDrawing drawing(model, canvas, messages);
  drawing.set_region(region);
  drawing.DrawDiagram(need.width, need.height);
  return canvas.Image().convertToFormat(QImage::Format_RGB32);
}

// Rows and stretches left out beside the region change nothing inside it: not the marks, and not
// where the rows below a left-out one stand (the strip of tick labels is measured in the font
// the left-out row would have left).
TEST(PreviewPicture, APassGivenARegionDrawsItAsTheWholePassDoes) {
  // Parts of the picture as fractions of its width and height.
  const struct {
    const char* what;
    double left, top, right, bottom;
  } cases[] = {
      {"the top left corner", 0, 0, 0.2, 0.3},     {"a band across the middle", 0, 0.45, 1, 0.6},
      {"the middle", 0.4, 0.35, 0.7, 0.65},        {"a column through every row", 0.6, 0, 0.67, 1},
      {"the bottom right corner", 0.5, 0.4, 1, 1},
  };
  for (const char* name : {"spi-transfer.dtx", "bus-x-z.dtx", "sram-read.dtx", "memory-read.dtx",
                           "i2c-start-stop.dtx"}) {
    const Example e = Load(name);
    const DiagramModel model(e.tables, e.parameters, ".");
    const QImage whole = Raster(model);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + ", " + c.what);
      const auto at = [](double fraction, int side) {
        return static_cast<int32_t>(fraction * side);
      };
      const DiagramDrawing::Region region{at(c.left, whole.width()), at(c.top, whole.height()),
                                          at(c.right, whole.width()), at(c.bottom, whole.height())};
      const QImage part = Raster(model, region);
      const QRect r(QPoint(region.left, region.top), QPoint(region.right - 1, region.bottom - 1));
      ASSERT_FALSE(r.isEmpty());
      EXPECT_EQ(part.copy(r), whole.copy(r));
    }
  }
}

// After an edit, everything that changed in the picture lies in the area ChangedArea names.
TEST(PreviewPicture, TheChangedAreaHoldsEveryPixelTheEditChanged) {
  const struct {
    const char* what;
    TableId table;
    int32_t col, row;
    const char* text;
    bool whole_view;
  } cases[] = {
      {"a state of a single signal", TableId::kSignals, 5, 3, "X", false},
      {"a bus value", TableId::kSignals, 6, 4, "F0", false},
      {"a name moves annotations", TableId::kSignals, 1, 3, "Q", true},
      {"a time moves every row", TableId::kSignals, 5, 1, "25", true},
      {"an annotation", TableId::kTimings, 4, 1, "60", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Example e = Load("spi-transfer.dtx");
    DiagramDocument document;
    document.Replace(e.parameters, e.tables);
    const QImage before = Raster(DiagramModel(document.Tables(), document.ParameterTexts(), "."));
    const DocumentChange change = document.SetCell(c.table, c.col, c.row, c.text);
    ASSERT_FALSE(change.Empty());
    const DiagramModel model(document.Tables(), document.ParameterTexts(), ".");
    const QImage after = Raster(model);
    const PreviewView view{after.size(), 1, QPoint(0, 0), 1};
    const QRect area = ChangedArea(change, model, view);
    if (c.whole_view) {
      EXPECT_EQ(area, QRect(QPoint(0, 0), view.size));
      continue;
    }
    ASSERT_EQ(after.size(), before.size());
    EXPECT_LT(area.height(), view.size.height() / 2);
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
      for (int x = 0; x < after.width(); ++x) {
        if (after.pixel(x, y) == before.pixel(x, y)) continue;
        ++changed;
        EXPECT_TRUE(area.contains(x, y)) << x << "," << y;
      }
    }
    EXPECT_GT(changed, 0);
  }
  // A column width changes nothing drawn.
  DiagramDocument document;
  const DocumentChange width = document.SetColumnWidth(TableId::kSignals, 3, 90);
  const DiagramModel model(document.Tables(), document.ParameterTexts(), ".");
  EXPECT_TRUE(ChangedArea(width, model, PreviewView{QSize(100, 100), 1, QPoint(), 1}).isEmpty());
}

}  // namespace
}  // namespace pulsedex::render
