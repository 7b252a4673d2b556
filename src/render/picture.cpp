// SPDX-License-Identifier: MIT
#include "render/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/bounds_canvas.h"
#include "core/diagram_drawing.h"
#include "core/error.h"
#include "render/bitmap_writer.h"
#include "render/build_sizing.h"
#include "render/output_format.h"
#include "render/painter_canvas.h"
#include "render/raster_canvas.h"
#include "render/string_output.h"
#include "render/svg_canvas.h"
#include "render/text_metrics.h"

namespace pulsedex::render {
namespace {

struct Size {
  int32_t width;
  int32_t height;
};

// The part of the surface that the picture shows.
using View = SvgCanvas::View;

View FitView(const std::optional<PixelBox>& drawn, int32_t margin) {
  if (!drawn) return {0, 0, std::max(1, 2 * margin), std::max(1, 2 * margin)};
  return {static_cast<int32_t>(drawn->left - margin), static_cast<int32_t>(drawn->top - margin),
          static_cast<int32_t>(drawn->right - drawn->left + 2 * int64_t{margin}),
          static_cast<int32_t>(drawn->bottom - drawn->top + 2 * int64_t{margin})};
}

// A picture control that was never shown: the design size until a build grows it.
class UnshownControl {
 public:
  int32_t ControlWidth() const { return width_; }
  int32_t ControlHeight() const { return height_; }
  void SetControlWidth(int32_t width) { width_ = width; }
  void SetControlHeight(int32_t height) { height_ = height; }

 private:
  int32_t width_ = kFirstBuildWidth;
  int32_t height_ = kFirstBuildHeight;
};

// The size a surface is given, for a canvas of any kind made once the size is known.
class PlannedSurface {
 public:
  bool HasSurface() const { return size_.width > 0; }
  void SetSize(int32_t width, int32_t height) { size_ = {width, height}; }
  int32_t Width() const { return size_.width; }
  int32_t Height() const { return size_.height; }
  Size Planned() const { return size_; }

 private:
  Size size_{0, 0};
};

// The diagram drawn onto a canvas that `make(width, height)` makes for its surface: a fresh
// window's first build, where the control takes the grown size until the page is shown, so the
// whole surface is drawn; or again what a build of the window drew.
template <typename MakeCanvas>
auto DrawSurface(const PictureSource& source, const RenderOptions& options, MessageSink& messages,
                 MakeCanvas make, View& view) {
  // The sizing and the pass read the tables once.
  const DiagramModel model(source.tables, source.parameters, options.decimal_separator);
  Size size{};
  if (source.built_surface) {
    size = {source.built_surface->width, source.built_surface->height};
  } else {
    const auto need = MeasureBuildNeed(model, messages);
    UnshownControl control;
    PlannedSurface planned;
    SizeForBuild(control, planned, need.width, need.height);
    size = planned.Planned();
  }
  auto canvas = make(size.width, size.height);
  std::optional<BoundsCanvas> bounds;
  Canvas& target = options.fit_margin ? static_cast<Canvas&>(bounds.emplace(*canvas)) : *canvas;
  DiagramDrawing drawing(model, target, messages);
  if (options.progress) drawing.set_progress(options.progress);
  if (!source.built_surface) {
    drawing.DrawDiagram(size.width, size.height);
  } else {
    // A text that does not convert stopped the build at the same place, which reported it.
    try {
      drawing.DrawDiagram(size.width, size.height);
    } catch (const ConvertError&) {
    } catch (const MathError&) {
    }
  }
  view =
      bounds ? FitView(bounds->Bounds(), *options.fit_margin) : View{0, 0, size.width, size.height};
  return canvas;
}

// Qt's quality for its PNG writer, which it turns into the zlib level (100 - quality) * 9 / 91.
int QtPngQuality(PngCompression compression) {
  switch (compression) {
    case PngCompression::kFast:
      return 80;
    case PngCompression::kSmall:
      return 0;
    case PngCompression::kDefault:
      break;
  }
  return -1;
}

std::string Encode(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, quality)) throw StreamError("Stream write error");
  return bytes.toStdString();
}

// Draws nothing and measures text as the canvases that draw do.
class MeasuringCanvas : public Canvas {
 public:
  MeasuringCanvas(int32_t width, int32_t height) : size_{width, height} {}
  std::optional<Size> Extent() const override { return size_; }
  void SetFontName(const std::string& name) override { text_.SetFontName(name); }
  void SetFontSize(int32_t points) override { text_.SetFontSize(points); }
  int32_t FontSize() const override { return text_.FontSize(); }
  int32_t TextWidth(const std::string& text) override { return text_.Width(text); }
  int32_t TextHeight(const std::string&) override { return text_.Height(); }
  void SetPenWidth(int32_t) override {}
  void SetBrushColor(uint32_t) override {}
  void SetBrushStyle(BrushStyle) override {}
  void FillRect(int32_t, int32_t, int32_t, int32_t) override {}
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t, int32_t) override {}
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void TextOut(int32_t, int32_t, const std::string&) override {}
  void LineRun(std::span<const Line>, int32_t, int64_t) override {}

 private:
  TextMetrics text_;
  Size size_;
};

class RecordedMessages : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// The part a fitted picture shows, from a pass that only finds where the ink goes: a document
// written as it is drawn states its size before the drawing.
View FittedView(const PictureSource& source, const RenderOptions& options, MessageSink& messages) {
  RenderOptions measuring = options;
  measuring.progress = nullptr;
  RecordedMessages recorded;
  View view{};
  try {
    DrawSurface(
        source, measuring, recorded,
        [](int32_t w, int32_t h) { return std::make_unique<MeasuringCanvas>(w, h); }, view);
  } catch (...) {
    // The drawing pass would show them before it failed alike.
    for (const std::string& text : recorded.texts) messages.ShowMessage(text);
    throw;
  }
  return view;
}

// Told the picture's size before anything is drawn; may refuse it by throwing.
using SizeCheck = std::function<void(int32_t width, int32_t height)>;

// A vector picture: the whole surface drawn onto a canvas that `make(width, height, view)` makes
// for the part of it the picture shows, the whole surface or, fitted, the drawing's box found by
// a pass before. The canvas is returned unfinished.
template <typename MakeCanvas>
auto DrawVectorPicture(const PictureSource& source, const RenderOptions& options,
                       MessageSink& messages, MakeCanvas make) {
  std::optional<View> fitted;
  if (options.fit_margin) fitted = FittedView(source, options, messages);
  RenderOptions whole = options;
  whole.fit_margin.reset();
  View surface{};
  return DrawSurface(
      source, whole, messages,
      [&](int32_t w, int32_t h) {
        return make(w, h, fitted.value_or(View{0, 0, w, h}));
      },
      surface);
}

// The SVG document, written to `out` as it is drawn; returns the picture's size.
Size DrawSvg(const PictureSource& source, const RenderOptions& options, MessageSink& messages,
             FileOutput& out, const SizeCheck& check = {}) {
  View shown{};
  auto canvas =
      DrawVectorPicture(source, options, messages, [&](int32_t w, int32_t h, const View& view) {
        shown = view;
        if (check) check(view.width, view.height);
        return std::make_unique<SvgCanvas>(w, h, view, out);
      });
  canvas->Finish();
  return {shown.width, shown.height};
}

// Hands what Qt writes to the output, keeping the first failure for after the painter ends:
// Qt's writers are not made to be unwound through.
class OutputDevice : public QIODevice {
 public:
  explicit OutputDevice(FileOutput& out) : out_(out) { open(QIODevice::WriteOnly); }
  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (failure_) return -1;
    try {
      out_.Write({data, static_cast<size_t>(size)});
    } catch (...) {
      failure_ = std::current_exception();
      return -1;
    }
    return size;
  }

 private:
  FileOutput& out_;
  std::exception_ptr failure_;
};

// One page the size of the picture, drawn as the SVG document is, straight onto the page.
void DrawPdf(const PictureSource& source, const RenderOptions& options, MessageSink& messages,
             FileOutput& out) {
  OutputDevice device(out);
  std::optional<QPdfWriter> pdf;
  std::optional<QPainter> painter;
  auto canvas =
      DrawVectorPicture(source, options, messages, [&](int32_t w, int32_t h, const View& view) {
        pdf.emplace(&device);
        pdf->setResolution(96);
        pdf->setPageSize(
            QPageSize(QSizeF(view.width * 0.75, view.height * 0.75), QPageSize::Point));
        pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
        painter.emplace(&*pdf);
        painter->fillRect(QRectF(0, 0, view.width, view.height), Qt::white);
        painter->translate(-view.left, -view.top);
        return std::make_unique<PainterCanvas>(w, h, *painter);
      });
  canvas->Finish();
  painter->end();
  device.RethrowFailure();
}

// The document a zoomed picture is painted from, kept in memory. One larger than this (three
// times a 500 x 2000 diagram's, far more than a picture within the zoomed limits holds) is
// refused as too large rather than let grow until the system stops the program: Qt's renderer
// takes about ten times the document's size on top of it.
constexpr size_t kLargestPaintedDocument = size_t{256} << 20;

class BoundedStringOutput : public StringOutput {
 public:
  void Write(std::string_view bytes) override {
    if (Text().size() + bytes.size() > kLargestPaintedDocument) throw std::bad_alloc();
    StringOutput::Write(bytes);
  }
};

std::string Svg(const Parameters& parameters, const DiagramTables& tables,
                const RenderOptions& options, MessageSink& messages, Size& size,
                const SizeCheck& check = {}) {
  BoundedStringOutput out;
  size = DrawSvg({parameters, tables, std::nullopt}, options, messages, out, check);
  return out.Take();
}

// A zoomed picture is painted from the SVG document, so lines and text stay sharp at any size.
void PaintSvg(const std::string& svg, QPainter& painter, const QRectF& target) {
  QSvgRenderer renderer(QByteArray::fromStdString(svg));
  renderer.render(&painter, target);
}

}  // namespace

std::string SystemDecimalSeparator() { return QLocale::system().decimalPoint().toStdString(); }

QImage RenderFirstBuild(const Parameters& parameters, const DiagramTables& tables,
                        const RenderOptions& options, MessageSink& messages) {
  View view{};
  auto canvas = DrawSurface(
      {parameters, tables, std::nullopt}, options, messages,
      [](int32_t width, int32_t height) {
        auto surface = std::make_unique<RasterCanvas>();
        surface->SetSize(width, height);
        return surface;
      },
      view);
  const QImage& surface = canvas->Image();
  if (view.left == 0 && view.top == 0 && view.width == surface.width() &&
      view.height == surface.height()) {
    return surface;
  }
  return canvas->Part(QRect(view.left, view.top, view.width, view.height));
}

DiagramDrawing::SurfaceNeed MeasureBuildNeed(const DiagramModel& model, MessageSink& messages) {
  RasterCanvas measuring;
  return DiagramDrawing(model, measuring, messages).MeasureSurfaceNeed();
}

DiagramDrawing::SurfaceNeed MeasureBuildNeed(const Parameters& parameters,
                                             const DiagramTables& tables,
                                             const std::string& decimal_separator,
                                             MessageSink& messages) {
  return MeasureBuildNeed(DiagramModel(tables, parameters, decimal_separator), messages);
}

// The surface holds black and white only: its rows go out as they are encoded (a PNG at one bit
// per pixel, the same picture for a 32nd of the bytes to compress). A zoomed picture in colour
// goes through Qt's encoder.
void WriteBmp(const QImage& image, PngCompression, FileOutput& out) {
  if (image.format() == QImage::Format_Mono) return WriteBitmap(image, out);
  out.Write(Encode(image, "BMP"));
}

void WritePng(const QImage& image, PngCompression compression, FileOutput& out) {
  if (image.format() == QImage::Format_Mono) return WriteMonochromePng(image, compression, out);
  out.Write(Encode(image, "PNG", QtPngQuality(compression)));
}

void WriteSvg(const PictureSource& source, const RenderOptions& options, MessageSink& messages,
              FileOutput& out) {
  DrawSvg(source, options, messages, out);
}

void WritePdf(const PictureSource& source, const RenderOptions& options, MessageSink& messages,
              FileOutput& out) {
  DrawPdf(source, options, messages, out);
}

std::string EncodeRaster(const QImage& surface, const OutputFormat& format,
                         PngCompression compression) {
  StringOutput out;
  format.write_raster(surface, compression, out);
  return out.Take();
}

void WritePicture(const Parameters& parameters, const DiagramTables& tables,
                  const OutputFormat& format, const RenderOptions& options, MessageSink& messages,
                  FileOutput& out) {
  if (format.kind == FormatKind::kVector) {
    return format.write_vector({parameters, tables, std::nullopt}, options, messages, out);
  }
  const int32_t zoom = std::max(1, options.zoom);
  if (zoom == 1) {
    return format.write_raster(RenderFirstBuild(parameters, tables, options, messages),
                               options.png_compression, out);
  }
  // Larger pictures are drawn from the vector form, so lines and text stay sharp. A picture too
  // large is refused before its document is drawn, as an unzoomed one is before its pass.
  Size size{};
  const std::string svg =
      Svg(parameters, tables, options, messages, size, [zoom](int32_t w, int32_t h) {
        const int64_t width = int64_t{w} * zoom;
        const int64_t height = int64_t{h} * zoom;
        if (width > kMaxZoomedSide || height > kMaxZoomedSide ||
            width * height > kMaxZoomedPixels) {
          throw ResourceError(width, height);
        }
      });
  const int64_t width = int64_t{size.width} * zoom;
  const int64_t height = int64_t{size.height} * zoom;
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (image.isNull()) throw ResourceError(width, height);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  PaintSvg(svg, painter, QRectF(0, 0, static_cast<qreal>(width), static_cast<qreal>(height)));
  painter.end();
  format.write_raster(image, options.png_compression, out);
}

std::string RenderPicture(const Parameters& parameters, const DiagramTables& tables,
                          const OutputFormat& format, const RenderOptions& options,
                          MessageSink& messages) {
  StringOutput out;
  WritePicture(parameters, tables, format, options, messages, out);
  return out.Take();
}

namespace {

// The build showed its messages when it drew.
class Shown : public MessageSink {
 public:
  void ShowMessage(const std::string&) override {}
};

}  // namespace

void WriteBuiltPicture(const BuiltDiagram* built, const QImage& surface, const OutputFormat& format,
                       FileOutput& out) {
  if (format.kind == FormatKind::kRaster) {
    return format.write_raster(surface, PngCompression::kDefault, out);
  }
  if (built == nullptr) throw std::logic_error("a vector picture of a surface never drawn on");
  RenderOptions options;
  options.decimal_separator = built->decimal_separator;
  Shown shown;
  const PictureSource source{built->parameters, built->tables,
                             SurfaceSize{surface.width(), surface.height()}};
  format.write_vector(source, options, shown, out);
}

std::array<int32_t, 4> BuiltPictureBounds(const BuiltDiagram& built, int32_t width, int32_t height,
                                          int32_t margin) {
  RenderOptions options;
  options.decimal_separator = built.decimal_separator;
  options.fit_margin = margin;
  Shown shown;
  const View view =
      FittedView({built.parameters, built.tables, SurfaceSize{width, height}}, options, shown);
  return {view.left, view.top, view.width, view.height};
}

void PaintBuiltPicture(const BuiltDiagram& built, int32_t width, int32_t height,
                       QPainter& painter) {
  RenderOptions options;
  options.decimal_separator = built.decimal_separator;
  Shown shown;
  const PictureSource source{built.parameters, built.tables, SurfaceSize{width, height}};
  auto canvas = DrawVectorPicture(source, options, shown, [&](int32_t w, int32_t h, const View&) {
    return std::make_unique<PainterCanvas>(w, h, painter);
  });
  canvas->Finish();
}

}  // namespace pulsedex::render
