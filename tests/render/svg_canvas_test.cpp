// SPDX-License-Identifier: MIT
#include "render/svg_canvas.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/diagram_drawing.h"
#include "render/string_output.h"

namespace pulsedex::render {
namespace {

// Passes every call on to the SVG canvas and writes the strokes down as path commands in
// pixel coordinates, so the document can be checked against what the drawing asked for.
class Tee : public Canvas {
 public:
  explicit Tee(SvgCanvas& svg) : svg_(svg) {}
  // Size, font and text measurements all come from the wrapped canvas, so a drawing that asks for
  // them gets the same answers as it would without the Tee.
  std::optional<Size> Extent() const override { return svg_.Extent(); }
  void SetFontName(const std::string& n) override { svg_.SetFontName(n); }
  void SetFontSize(int32_t p) override { svg_.SetFontSize(p); }
  int32_t FontSize() const override { return svg_.FontSize(); }
  void SetPenWidth(int32_t w) override {
    svg_.SetPenWidth(w);
    pen_ = w;
  }
  void SetBrushColor(uint32_t c) override { svg_.SetBrushColor(c); }
  void SetBrushStyle(BrushStyle s) override { svg_.SetBrushStyle(s); }
  void FillRect(int32_t l, int32_t t, int32_t r, int32_t b) override { svg_.FillRect(l, t, r, b); }
  void MoveTo(int32_t x, int32_t y) override {
    svg_.MoveTo(x, y);
    x_ = x;
    y_ = y;
    moved_ = true;
  }
  void LineTo(int32_t x, int32_t y) override {
    svg_.LineTo(x, y);
    // The M command is held back until a line follows, so of several moves in a row the last one
    // counts, and a move with no line after it records nothing. A second LineTo without a move
    // adds just its L, which continues the same polyline.
    if (moved_) strokes.push_back("M" + Point(x_, y_));
    strokes.push_back("L" + Point(x, y));
    moved_ = false;
  }
  void Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) override {
    svg_.Rectangle(l, t, r, b);
    rectangles.push_back(std::to_string(l) + "," + std::to_string(t));
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    svg_.TextOut(x, y, text);
    // Just x is kept, because the pattern that reads the document back captures x and not y.
    texts.push_back(std::to_string(x) + " " + text);
  }
  int32_t TextWidth(const std::string& t) override { return svg_.TextWidth(t); }
  int32_t TextHeight(const std::string& t) override { return svg_.TextHeight(t); }

  std::vector<std::string> strokes, rectangles, texts;

 private:
  // 1-px strokes run through pixel centres in the document.
  std::string Point(int32_t x, int32_t y) const {
    const double offset = pen_ == 1 ? 0.5 : 0.0;
    char buffer[64];
    // The test formats its parsed points with %g too, so equal numbers give equal strings: x 10
    // becomes "10.5" with a 1-pixel pen and "10" with a wider one.
    std::snprintf(buffer, sizeof buffer, "%g %g", x + offset, y + offset);
    return buffer;
  }
  SvgCanvas& svg_;
  int32_t pen_ = 1;
  int32_t x_ = 0, y_ = 0;
  bool moved_ = false;
};

class NoMessages : public MessageSink {
  void ShowMessage(const std::string&) override {}
};

TEST(SvgCanvas, ElementsStandWhereTheDrawingPutTheStrokes) {
  DiagramTables tables;
  ResetTables(tables);
  auto& s = tables.Signals;
  s.SetRowCount(5);
  // Row 1 gets the times 0, 20, 40, 60 and 80 in columns 3 to 7.
  for (int c = 3; c < 8; ++c) s.SetCell(c, 1, std::to_string((c - 3) * 20));
  const char* row2[] = {"1", "0", "X", "Z", "S"};
  const char* row3[] = {"0", "1", "X", "0", "Z"};
  s.SetCell(1, 2, "clk");
  s.SetCell(2, 2, "S");
  // The name holds &, < and > so that escaping is exercised on the way into the document.
  s.SetCell(1, 3, "bus & <data>");
  s.SetCell(2, 3, "M");
  for (int c = 0; c < 5; ++c) {
    s.SetCell(3 + c, 2, row2[c]);
    s.SetCell(3 + c, 3, row3[c]);
  }
  tables.Timings.SetRowCount(3);
  const char* timing[] = {"clk", "0", "bus & <data>", "40", "%t ns"};
  for (int c = 0; c < 5; ++c) tables.Timings.SetCell(c + 1, 1, timing[c]);
  Parameters params;
  StringOutput out;
  SvgCanvas svg(784, 477, out);
  Tee tee(svg);
  NoMessages sink;
  DiagramDrawing(tables, params, ".", tee, sink).DrawDiagram(784, 477);
  // The document is read after Finish, which writes whatever the canvas still holds, including the
  // closing tags.
  svg.Finish();
  const std::string& doc = out.Text();

  // Paths start absolute and go on in relative steps; follow them back to absolute points.
  std::vector<std::string> path_commands;
  // The pattern itself contains )" so the raw string needs the "re" delimiter; a plain one would
  // end too early.
  const std::regex path(R"re(<path d="([^"]*)")re");
  const std::regex command(R"(([MhvlL])(-?[0-9.]+)(?: (-?[0-9.]+))?)");
  for (auto p = std::sregex_iterator(doc.begin(), doc.end(), path); p != std::sregex_iterator();
       ++p) {
    const std::string d = (*p)[1];
    double x = 0, y = 0;
    for (auto c = std::sregex_iterator(d.begin(), d.end(), command); c != std::sregex_iterator();
         ++c) {
      const char op = (*c)[1].str()[0];
      const double a = std::stod((*c)[2]);
      // h and v carry a single number, so the third group is unmatched and b stays unused.
      const double b = (*c)[3].matched ? std::stod((*c)[3]) : 0;
      if (op == 'M') {
        x = a;
        y = b;
      } else if (op == 'h') {
        x += a;
      } else if (op == 'v') {
        y += a;
      } else {
        x += a;
        y += b;
      }
      char buffer[64];
      // Each drawing step, whether h, v or l, turns into an absolute L, the one form the Tee
      // records. From "M10.5 20.5h5" come "M10.5 20.5" and "L15.5 20.5".
      std::snprintf(buffer, sizeof buffer, "%c%g %g", op == 'M' ? 'M' : 'L', x, y);
      path_commands.push_back(buffer);
    }
  }
  EXPECT_EQ(path_commands, tee.strokes);

  std::vector<std::string> texts;
  const std::regex text(R"re(<text x="(-?[0-9]+)"[^>]*>([^<]*)</text>)re");
  for (auto t = std::sregex_iterator(doc.begin(), doc.end(), text); t != std::sregex_iterator();
       ++t) {
    std::string content = (*t)[2];
    content = std::regex_replace(content, std::regex("&lt;"), "<");
    content = std::regex_replace(content, std::regex("&gt;"), ">");
    // The ampersand is decoded last. Done first, "&amp;lt;" would turn into "&lt;" and then
    // wrongly into "<".
    content = std::regex_replace(content, std::regex("&amp;"), "&");
    texts.push_back((*t)[1].str() + " " + content);
  }
  EXPECT_EQ(texts, tee.texts);
  EXPECT_EQ(tee.rectangles.size(), 1u);
  EXPECT_NE(doc.find("<text x=\""), std::string::npos);
  EXPECT_NE(doc.find("font-family=\"Arial\""), std::string::npos) << "text stays text";
}

TEST(SvgCanvas, RunsOfMergingCopiesBecomeOneBandAndOthersStayLines) {
  // A hatch whose marks overlap: half a billion copies, one band.
  const Canvas::Line flat[] = {{-2000000000, 10, -1000000000, 38}};
  StringOutput band_out;
  SvgCanvas band(784, 477, band_out);
  band.LineRun(flat, 4, 500000000);
  band.Finish();
  const std::string& doc = band_out.Text();
  EXPECT_LT(doc.size(), 1000u);
  // The corners are the first copy's start and end, then the last copy's end and start. The last
  // copy is shifted by 4 x 499999999 = 1999999996, so its start x is -2000000000 + 1999999996 +
  // 0.5 = -3.5.
  EXPECT_NE(doc.find(R"(<path d="M-1999999999.5 10.5L-999999999.5 38.5L999999996.5 38.5)"
                     R"(L-3.5 10.5Z" fill="#000")"),
            std::string::npos)
      << doc;

  // Marks with gaps between them keep their own lines.
  const Canvas::Line steep[] = {{0, 10, 8, 38}, {4, 10, 12, 38}};
  StringOutput run_out, copies_out;
  SvgCanvas run(784, 477, run_out), copies(784, 477, copies_out);
  run.LineRun(steep, 4, 20);
  // The qualified name calls the base class's LineRun without virtual dispatch, giving the
  // reference output. The lines are 4 apart and so are the copies, so the second line of each copy
  // falls on the first line of the next.
  copies.Canvas::LineRun(steep, 4, 20);
  run.Finish();
  copies.Finish();
  EXPECT_EQ(run_out.Text(), copies_out.Text());
}

// Keeps each piece the canvas writes apart from the others.
class Pieces : public FileOutput {
 public:
  // The view is copied into a string, so a piece stays valid after the caller reuses its buffer.
  void Write(std::string_view bytes) override { pieces.emplace_back(bytes); }
  std::vector<std::string> pieces;
};

TEST(SvgCanvas, WritesItsDocumentInPiecesOfAMebibyteAsItGrows) {
  Pieces out;
  SvgCanvas svg(784, 477, out);
  std::string body;
  // Each element takes 67 to 71 bytes, a little over 4 MB together, enough to fill three pieces of
  // a mebibyte before Finish.
  for (int i = 0; i < 60000; ++i) {
    svg.FillRect(i, 1, i + 3, 5);
    body += "<rect x=\"" + std::to_string(i) +
            "\" y=\"1\" width=\"3\" height=\"4\" fill=\"#fff\" stroke=\"none\"/>\n";
  }
  // Checked before Finish, since afterwards the count would include the final flush.
  ASSERT_GE(out.pieces.size(), 3u) << "written while drawing";
  svg.Finish();
  std::string document;
  for (size_t i = 0; i < out.pieces.size(); ++i) {
    // The last piece is the remainder and may be any size. The others may overshoot a mebibyte by
    // less than 100 bytes, which leaves room for one whole element.
    if (i + 1 < out.pieces.size()) {
      EXPECT_GE(out.pieces[i].size(), size_t{1} << 20);
      EXPECT_LT(out.pieces[i].size(), (size_t{1} << 20) + 100);
    }
    document += out.pieces[i];
  }
  EXPECT_TRUE(document.starts_with("<?xml")) << document.substr(0, 100);
  // The leading ">\n" is the end of the tag before the first rectangle, so nothing may stand
  // between that tag and the body.
  EXPECT_TRUE(document.ends_with(">\n" + body + "</g>\n</svg>\n"));
}

// The hatching of a stretch across a picture millions of pixels wide is one path of millions of
// strokes; it must not wait in memory until it ends.
TEST(SvgCanvas, APathOfMillionsOfStrokesIsWrittenAsItGrows) {
  Pieces out;
  SvgCanvas svg(784, 477, out);
  std::string strokes;
  for (int i = 0; i < 200000; ++i) {
    svg.MoveTo(i, 10);
    svg.LineTo(i + 6, 38);
    // The start is absolute at the pixel centre and the line relative: i = 7 gives "M7.5 10.5l6
    // 28". All strokes together come to about 3.7 MB.
    strokes += "M" + std::to_string(i) + ".5 10.5l6 28";
  }
  ASSERT_GE(out.pieces.size(), 2u) << "written while drawing";
  svg.Finish();
  std::string document;
  for (const std::string& piece : out.pieces) {
    EXPECT_LT(piece.size(), (size_t{2} << 20) + 100);
    document += piece;
  }
  // Split only between strokes: the paths together hold every stroke in order.
  const std::string open = "<path d=\"", close = "\" stroke-width=\"1\"/>\n";
  std::string joined;
  size_t paths = 0;
  for (size_t at = document.find(open); at != std::string::npos; at = document.find(open, at)) {
    const size_t end = document.find(close, at);
    // Stops the test if a path lacks the expected ending. Otherwise the npos length would take in
    // the rest of the document as strokes.
    ASSERT_NE(end, std::string::npos);
    joined += document.substr(at + open.size(), end - at - open.size());
    at = end;
    ++paths;
  }
  EXPECT_GE(paths, 3u);
  // Joining the path data without separators shows that no stroke was lost, repeated or cut at a
  // split.
  EXPECT_EQ(joined, strokes);
}

}  // namespace
}  // namespace pulsedex::render
