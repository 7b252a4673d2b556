// SPDX-License-Identifier: MIT
#include "render/output_format.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/data_file.h"
#include "core/error.h"
#include "core/table_layout.h"
#include "render/string_output.h"

namespace pulsedex::render {
namespace {

const OutputFormat& Format(const char* name) {
  const OutputFormat* format = FindFormat(name);
  EXPECT_NE(format, nullptr) << name;
  return *format;
}

TextExport WriteNames(const Parameters& parameters, const DiagramTables&,
                      const TextOptions& options) {
  return {parameters.Scale + (options.contains("loud") ? "!" : ""), {}};
}

// A text format registered at start-up is a row of the table that the picture dialog, the
// extension a picture gets and the render command never take; registering it again adds nothing,
// and the rows found before stay where they were.
TEST(RegisterTextFormats, TextRowsJoinTheTableButNeverPassForPictures) {
  static const std::vector<TextFormat> texts = {
      {"names", "Names", "Имена", "Имена...", {"txt"}, {{"loud", false, "yes"}}, WriteNames}};
  const OutputFormat* png = FindFormat("png");
  const size_t entries = SaveDialogEntries().size();
  RegisterTextFormats(texts);
  RegisterTextFormats(texts);
  EXPECT_EQ(FindFormat("png"), png);
  const OutputFormat& names = Format("names");
  EXPECT_EQ(names.kind, FormatKind::kText);
  ASSERT_EQ(names.text, &texts[0]);
  EXPECT_EQ(names.text->write({}, {}, {{"loud", ""}}).text, "2!");
  EXPECT_EQ(std::count_if(OutputFormats().begin(), OutputFormats().end(),
                          [](const OutputFormat& f) { return f.name == "names"; }),
            1);
  EXPECT_EQ(SaveDialogEntries().size(), entries);
  EXPECT_EQ(ToolFormatFor("names"), nullptr);
  EXPECT_EQ(ToolFormatFor("a.txt"), nullptr);
  const SavedPicture saved = ChooseSavedPicture(5, "a.txt");
  EXPECT_EQ(saved.path, "a.txt");
  EXPECT_EQ(saved.format, png);
}

TEST(SaveDialogEntries, RussianEntriesWithTheOldPatternsFirstThenOnePerFormat) {
  struct Expected {
    const char* description;
    std::vector<std::string> patterns;
    const char* format;
  } expected[] = {
      {"Все рисунки", {"*.bmp", "*.ico", "*.emf", "*.wmf"}, "bmp"},
      {"Точечные рисунки", {"*.bmp"}, "bmp"},
      {"Значки", {"*.ico"}, "ico"},
      {"Расширенные метафайлы", {"*.emf"}, "emf"},
      {"Метафайлы", {"*.wmf"}, "wmf"},
      {"PNG", {"*.png"}, "png"},
      {"SVG", {"*.svg"}, "svg"},
      {"PDF", {"*.pdf"}, "pdf"},
  };
  const std::vector<SaveDialogEntry> entries = SaveDialogEntries();
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].description, expected[i].description);
    EXPECT_EQ(entries[i].patterns, expected[i].patterns);
    EXPECT_EQ(entries[i].format, &Format(expected[i].format));
  }
  // What each old entry writes stays a Windows bitmap.
  for (const char* name : {"bmp", "ico", "emf", "wmf"}) {
    EXPECT_EQ(Format(name).write_raster, Format("bmp").write_raster);
  }
}

TEST(ChooseSavedPicture, ATypedExtensionOfAFormatWinsAndANameWithoutOneGetsTheEntrys) {
  struct Case {
    size_t entry;  // 0-based
    const char* typed;
    const char* path;
    const char* format;
  } cases[] = {
      {5, "/d/spi", "/d/spi.png", "png"},            // the PNG entry adds its extension
      {5, "/d/spi.svg", "/d/spi.svg", "svg"},        // the name's format, not the entry's
      {6, "/d/diag.pdf", "/d/diag.pdf", "pdf"},      // nor the SVG entry's
      {5, "/d/pic.BMP", "/d/pic.BMP", "bmp"},        // any case; the name is kept
      {0, "/d/spi", "/d/spi.bmp", "bmp"},            // the first entry writes a bitmap
      {0, "/d/spi.png", "/d/spi.png", "png"},        //
      {0, "/d/old.emf", "/d/old.emf", "emf"},        // a bitmap under the old names
      {2, "/d/icon", "/d/icon.ico", "ico"},          //
      {7, "/d/v1.2/spi", "/d/v1.2/spi.pdf", "pdf"},  // a point in a folder is no extension
      {5, "/d/spi.txt", "/d/spi.txt", "png"},        // another extension stays, the entry decides
      {5, "/d/spi.", "/d/spi.png", "png"},           // a trailing point takes the extension
      {99, "/d/spi", "/d/spi.pdf", "pdf"},           // past the end: the last entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const SavedPicture saved = ChooseSavedPicture(c.entry, c.typed);
    EXPECT_EQ(saved.path, c.path);
    EXPECT_EQ(saved.format, &Format(c.format));
  }
}

TEST(ToolFormatFor, TheToolsFormatsByNameOrFileNameAndNoOthers) {
  struct Case {
    const char* given;
    const char* format;  // nullptr: none
  } cases[] = {
      {"png", "png"},     {"SVG", "svg"},       {"out.Pdf", "pdf"}, {"dir/a.bmp", "bmp"},
      {".png", "png"},    {"out.gif", nullptr}, {"out", nullptr},   {"dir.png/out", nullptr},
      {"x.ico", nullptr}, {"emf", nullptr},     {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(ToolFormatFor(c.given), c.format ? &Format(c.format) : nullptr);
  }
}

// A diagram loaded as the tool loads it.
struct Loaded {
  Loaded() {
    ResetTables(tables);
    LoadDataFile(std::string(PULSEDEX_EXAMPLES) + "/spi-transfer.dtx", parameters, tables);
  }
  Parameters parameters;
  DiagramTables tables;
};

class Recorded : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

std::string Built(const BuiltDiagram* built, const QImage& surface, const OutputFormat& format) {
  StringOutput out;
  WriteBuiltPicture(built, surface, format, out);
  return out.Take();
}

TEST(WriteBuiltPicture, RasterIsTheSurfaceAndVectorTheBuildsDrawingAtTheSurfacesSize) {
  const Loaded d;
  Recorded messages;
  const QImage surface = RenderFirstBuild(d.parameters, d.tables, {}, messages);
  const BuiltDiagram built{d.parameters, d.tables, "."};
  EXPECT_EQ(Built(nullptr, surface, Format("png")), EncodeRaster(surface, Format("png")));
  EXPECT_EQ(Built(nullptr, surface, Format("ico")), EncodeRaster(surface, Format("bmp")));
  // At a first build's size, the tool's picture.
  EXPECT_EQ(Built(&built, surface, Format("svg")),
            RenderPicture(d.parameters, d.tables, Format("svg"), {}, messages));
  // A surface that earlier builds grew: the same drawing on a larger page.
  QImage grown(surface.width() + 100, surface.height() + 50, QImage::Format_Mono);
  const std::string svg = Built(&built, grown, Format("svg"));
  EXPECT_NE(svg.find("width=\"" + std::to_string(grown.width()) + "\" height=\"" +
                     std::to_string(grown.height()) + "\""),
            std::string::npos);
  EXPECT_EQ(Built(&built, grown, Format("pdf")).rfind("%PDF", 0), 0u);
}

TEST(WriteBuiltPicture, AFailedBuildsPictureEndsWhereTheBuildStoppedWithoutAWord) {
  Loaded d;
  // A signal without a type shows the segment message; a comment's time that does not convert
  // ends the pass after the signals are drawn.
  CellTable& signals = d.tables.Signals;
  const int32_t row = signals.RowCount() - 1;
  signals.SetRowCount(row + 2);
  signals.SetCell(SignalsCol::kName, row, "untyped");
  signals.SetCell(SignalsCol::kFirstState, row, "1");
  d.tables.Comments.SetCell(CommentsCol::kTime, CommentsRow::kFirst, "soon");
  d.tables.Comments.SetCell(CommentsCol::kText, CommentsRow::kFirst, "late");
  Recorded messages;
  EXPECT_THROW(RenderPicture(d.parameters, d.tables, Format("svg"), {}, messages), ConvertError);
  ASSERT_FALSE(messages.texts.empty());

  const BuiltDiagram built{d.parameters, d.tables, "."};
  const QImage surface(800, 600, QImage::Format_Mono);
  const std::string svg = Built(&built, surface, Format("svg"));
  EXPECT_NE(svg.find(">untyped<"), std::string::npos);
  EXPECT_EQ(svg.find(">late<"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(ClipboardPicture, TheBitmapAndTheSvgDrawnWhenAskedFor) {
  const Loaded d;
  Recorded messages;
  const QImage surface = RenderFirstBuild(d.parameters, d.tables, {}, messages);
  auto built = std::make_shared<const BuiltDiagram>(BuiltDiagram{d.parameters, d.tables, "."});
  const std::unique_ptr<QMimeData> data(ClipboardPicture(built, surface));
  EXPECT_TRUE(data->hasImage());
  EXPECT_EQ(qvariant_cast<QImage>(data->imageData()), surface);
  EXPECT_TRUE(data->hasFormat(QStringLiteral("image/svg+xml")));
  EXPECT_EQ(data->data(QStringLiteral("image/svg+xml")).toStdString(),
            Built(built.get(), surface, Format("svg")));

  // A surface that no build drew on yet has no drawing to offer.
  const std::unique_ptr<QMimeData> blank(ClipboardPicture(nullptr, surface));
  EXPECT_TRUE(blank->hasImage());
  EXPECT_FALSE(blank->hasFormat(QStringLiteral("image/svg+xml")));
  EXPECT_TRUE(blank->data(QStringLiteral("image/svg+xml")).isEmpty());
}

}  // namespace
}  // namespace pulsedex::render
