// SPDX-License-Identifier: MIT
#include "render/painter_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <string>

#include "core/data_file.h"
#include "core/diagram_drawing.h"
#include "render/string_output.h"
#include "render/svg_canvas.h"

namespace pulsedex::render {
namespace {

// The drawing needs somewhere to send its messages. Here they are dropped, since only pixels are
// compared.
class NoMessages : public MessageSink {
  void ShowMessage(const std::string&) override {}
};

QImage Blank(int32_t width, int32_t height) {
  // Two image pixels stand for each canvas unit, so 900 by 480 gives 1800 by 960. QImage leaves
  // new pixels undefined, hence the fill.
  QImage image(width * 2, height * 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// A PDF page is drawn straight onto a painter with the SVG document's geometry: both, painted
// at twice the size, must show the same picture up to the edges of slanted strokes and glyphs.
TEST(PainterCanvas, PaintsWhatTheSvgDocumentShows) {
  for (const char* example : {"bus-x-z.dtx", "spi-bytes.dtx", "sram-read.dtx"}) {
    SCOPED_TRACE(example);
    Parameters parameters;
    DiagramTables tables;
    LoadDataFile(std::string(PULSEDEX_EXAMPLES) + "/" + example, parameters, tables);
    NoMessages messages;
    const int32_t width = 900, height = 480;

    StringOutput document;
    SvgCanvas svg(width, height, document);
    DiagramDrawing(tables, parameters, ".", svg, messages).DrawDiagram(width, height);
    svg.Finish();
    QImage from_svg = Blank(width, height);
    {
      QPainter painter(&from_svg);
      // Without a target rectangle the renderer stretches the document over the whole image, which
      // doubles it.
      QSvgRenderer(QByteArray::fromStdString(document.Text())).render(&painter);
    }

    QImage direct = Blank(width, height);
    {
      QPainter painter(&direct);
      painter.setRenderHint(QPainter::Antialiasing);
      // Matches the renderer's stretch, so the canvas keeps working in units of 900 by 480.
      painter.scale(2, 2);
      PainterCanvas canvas(width, height, painter);
      DiagramDrawing(tables, parameters, ".", canvas, messages).DrawDiagram(width, height);
      canvas.Finish();
    }

    int64_t ink = 0, differing = 0;
    for (int y = 0; y < direct.height(); ++y) {
      for (int x = 0; x < direct.width(); ++x) {
        const int a = qGray(direct.pixel(x, y)), b = qGray(from_svg.pixel(x, y));
        // A pixel dark in either picture is ink, so each differing pixel is counted here too.
        if (a < 128 || b < 128) ++ink;
        if ((a < 128) != (b < 128)) ++differing;
      }
    }
    // Two blank pictures would agree, so there must be real ink first. At 10001 inked pixels fewer
    // than 500 may differ.
    ASSERT_GT(ink, 10000);
    EXPECT_LT(differing, ink / 20) << "of " << ink << " inked pixels";
  }
}

}  // namespace
}  // namespace pulsedex::render
