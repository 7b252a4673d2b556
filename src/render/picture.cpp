// SPDX-License-Identifier: MIT
#include "render/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <algorithm>

#include "core/bounds_canvas.h"
#include "core/diagram_drawing.h"
#include "core/error.h"
#include "render/bitmap_writer.h"
#include "render/raster_canvas.h"
#include "render/svg_canvas.h"

namespace pulsedex::render {
namespace {

struct Size {
  int32_t width;
  int32_t height;
};

// The part of the surface that the picture shows.
struct View {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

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
  int32_t width_ = kDesignWidth;
  int32_t height_ = kDesignHeight;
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

// A fresh window's first build. The control takes the grown size until the page is shown, so
// the whole surface is drawn.
template <typename MakeCanvas>
auto DrawFirstBuild(const Parameters& parameters, const DiagramTables& tables,
                    const RenderOptions& options, MessageSink& messages, MakeCanvas make,
                    View& view) {
  const auto need = MeasureBuildNeed(parameters, tables, options.decimal_separator, messages);
  UnshownControl control;
  PlannedSurface planned;
  SizeForBuild(control, planned, need.width, need.height);
  const Size size = planned.Planned();
  auto canvas = make(size.width, size.height);
  std::optional<BoundsCanvas> bounds;
  Canvas& target = options.fit_margin ? static_cast<Canvas&>(bounds.emplace(*canvas)) : *canvas;
  DiagramDrawing drawing(tables, parameters, options.decimal_separator, target, messages);
  if (options.progress) drawing.set_progress(options.progress);
  drawing.DrawDiagram(size.width, size.height);
  view =
      bounds ? FitView(bounds->Bounds(), *options.fit_margin) : View{0, 0, size.width, size.height};
  return canvas;
}

std::string Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) throw StreamError("Stream write error");
  return bytes.toStdString();
}

std::string Svg(const Parameters& parameters, const DiagramTables& tables,
                const RenderOptions& options, MessageSink& messages, Size* size_out = nullptr) {
  View view{};
  auto canvas = DrawFirstBuild(
      parameters, tables, options, messages,
      [](int32_t w, int32_t h) { return std::make_unique<SvgCanvas>(w, h); }, view);
  if (size_out) *size_out = {view.width, view.height};
  return canvas->Document(view.left, view.top, view.width, view.height);
}

// Vector documents drawn through the SVG, so text stays text.
void PaintSvg(const std::string& svg, QPainter& painter, const QRectF& target) {
  QSvgRenderer renderer(QByteArray::fromStdString(svg));
  renderer.render(&painter, target);
}

}  // namespace

std::string SystemDecimalSeparator() { return QLocale::system().decimalPoint().toStdString(); }

std::optional<PictureFormat> PictureFormatFor(std::string_view name) {
  const auto dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "bmp") return PictureFormat::kBmp;
  if (ext == "png") return PictureFormat::kPng;
  if (ext == "svg") return PictureFormat::kSvg;
  if (ext == "pdf") return PictureFormat::kPdf;
  return std::nullopt;
}

QImage RenderFirstBuild(const Parameters& parameters, const DiagramTables& tables,
                        const RenderOptions& options, MessageSink& messages) {
  View view{};
  auto canvas = DrawFirstBuild(
      parameters, tables, options, messages,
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

DiagramDrawing::SurfaceNeed MeasureBuildNeed(const Parameters& parameters,
                                             const DiagramTables& tables,
                                             const std::string& decimal_separator,
                                             MessageSink& messages) {
  RasterCanvas measuring;
  return DiagramDrawing(tables, parameters, decimal_separator, measuring, messages)
      .MeasureSurfaceNeed();
}

std::string EncodeRaster(const QImage& surface, PictureFormat format) {
  if (format == PictureFormat::kBmp) return EncodeBitmap(surface);
  // The surface holds black and white only, so one bit per pixel is the same picture for a
  // 32nd of the bytes to compress.
  return Encode(surface.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), "PNG");
}

void WriteRaster(const QImage& surface, PictureFormat format, FileOutput& out) {
  if (format == PictureFormat::kBmp) {
    WriteBitmap(surface, out);
  } else {
    out.Write(EncodeRaster(surface, format));
  }
}

std::string RenderPicture(const Parameters& parameters, const DiagramTables& tables,
                          PictureFormat format, const RenderOptions& options,
                          MessageSink& messages) {
  const int32_t zoom = std::max(1, options.zoom);
  if (format == PictureFormat::kSvg) return Svg(parameters, tables, options, messages);
  if (format == PictureFormat::kPdf) {
    Size size{};
    const std::string svg = Svg(parameters, tables, options, messages, &size);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setResolution(96);
    pdf.setPageSize(QPageSize(QSizeF(size.width * 0.75, size.height * 0.75), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&pdf);
    PaintSvg(svg, painter, QRectF(0, 0, size.width, size.height));
    painter.end();
    return bytes.toStdString();
  }
  const char* codec = format == PictureFormat::kBmp ? "BMP" : "PNG";
  if (zoom == 1) {
    return EncodeRaster(RenderFirstBuild(parameters, tables, options, messages), format);
  }
  // Larger pictures are drawn from the vector form, so lines and text stay sharp.
  Size size{};
  const std::string svg = Svg(parameters, tables, options, messages, &size);
  const int64_t width = int64_t{size.width} * zoom;
  const int64_t height = int64_t{size.height} * zoom;
  if (width > kMaxZoomedSide || height > kMaxZoomedSide || width * height > kMaxZoomedPixels) {
    throw ResourceError(width, height);
  }
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (image.isNull()) throw ResourceError(width, height);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  PaintSvg(svg, painter, QRectF(0, 0, static_cast<qreal>(width), static_cast<qreal>(height)));
  painter.end();
  return Encode(image, codec);
}

}  // namespace pulsedex::render
