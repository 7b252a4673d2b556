// SPDX-License-Identifier: MIT
// Drawing a diagram as a picture: as the first build in a fresh window draws it, or as a build of
// the window drew it, and the writers that encode the result in each format.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/atomic_file.h"
#include "core/canvas.h"
#include "core/diagram_drawing.h"
#include "core/diagram_tables.h"
#include "render/png_encoder.h"

class QPainter;

namespace pulsedex::render {

struct OutputFormat;

// A picture drawn without a window is the first build of a fresh one, whose picture control was
// never shown: the surface starts at the control's design size.
constexpr int32_t kFirstBuildWidth = 784;
constexpr int32_t kFirstBuildHeight = 477;

// The user's decimal separator (the system locale's), which Scale is read with unless told
// otherwise.
std::string SystemDecimalSeparator();

struct RenderOptions {
  std::string decimal_separator = ".";
  int32_t zoom = 1;  // raster formats: N times the pixels, the geometry of zoom 1
  std::function<void(int32_t, int32_t)> progress;
  // The picture shows only the drawing's bounding box with this many white pixels around it,
  // instead of the whole surface; empty: the whole surface, as the window shows it.
  std::optional<int32_t> fit_margin;
  PngCompression png_compression = PngCompression::kDefault;
};

struct SurfaceSize {
  int32_t width;
  int32_t height;
};

// What a vector picture is drawn from.
struct PictureSource {
  const Parameters& parameters;
  const DiagramTables& tables;
  // Empty: a fresh window's first build, which sizes the surface itself and whose failures end
  // the picture. Given: a build of the window that left a surface of this size; the picture
  // holds what that build drew, ending where a failure ended that build, without a word (the
  // build reported it).
  std::optional<SurfaceSize> built_surface;
};

// What a build of the window drew from, kept for the pictures handed out until the next build,
// so that edits made since do not reach them.
struct BuiltDiagram {
  Parameters parameters;
  DiagramTables tables;
  std::string decimal_separator;
};

// The surface of a first build: its size and the image drawn on it (or the part of it that
// fit_margin asks for). Conversion errors end the drawing as they end a build; ResourceError,
// with the size, when the surface is too large.
QImage RenderFirstBuild(const Parameters& parameters, const DiagramTables& tables,
                        const RenderOptions& options, MessageSink& messages);

// What a build needs of the surface. It is measured in the canvas's initial font, whatever font
// an earlier pass left on the window's canvas, so that a first build and a later one of the
// same diagram give the same size.
DiagramDrawing::SurfaceNeed MeasureBuildNeed(const DiagramModel& model, MessageSink& messages);
DiagramDrawing::SurfaceNeed MeasureBuildNeed(const Parameters& parameters,
                                             const DiagramTables& tables,
                                             const std::string& decimal_separator,
                                             MessageSink& messages);

// The writers of the formats (see output_format.h). Raster ones take the one-bit surface, which
// they write row by row as it is encoded, or a zoomed picture in colour; vector ones write their
// document to `out` as it is drawn.
void WriteBmp(const QImage& image, PngCompression compression, FileOutput& out);
void WritePng(const QImage& image, PngCompression compression, FileOutput& out);
void WriteSvg(const PictureSource& source, const RenderOptions& options, MessageSink& messages,
              FileOutput& out);
void WritePdf(const PictureSource& source, const RenderOptions& options, MessageSink& messages,
              FileOutput& out);

// A surface as a raster file, byte for byte what RenderPicture gives for the same surface.
std::string EncodeRaster(const QImage& surface, const OutputFormat& format,
                         PngCompression compression = PngCompression::kDefault);

// The picture file of a fresh window's first build, written to `out` as it is made.
void WritePicture(const Parameters& parameters, const DiagramTables& tables,
                  const OutputFormat& format, const RenderOptions& options, MessageSink& messages,
                  FileOutput& out);

// Pictures at a zoom above 1 are drawn in 32-bit colour, which allows less than the surface.
constexpr int32_t kMaxZoomedSide = 32767;
constexpr int64_t kMaxZoomedPixels = int64_t{512} * 1024 * 1024;

// The encoded picture file.
std::string RenderPicture(const Parameters& parameters, const DiagramTables& tables,
                          const OutputFormat& format, const RenderOptions& options,
                          MessageSink& messages);

// The picture the window's last build left, in `format`: a raster format encodes `surface` as it
// is; a vector format draws again what the build drew from, `built`, at the surface's size, and
// needs it (null: nothing was drawn on the surface yet).
void WriteBuiltPicture(const BuiltDiagram* built, const QImage& surface, const OutputFormat& format,
                       FileOutput& out);

// What the window's last build drew, drawn again onto `painter` as the PDF picture draws it, in
// the coordinates of the surface of `width` x `height` (one unit a surface pixel); the painter's
// transformation places and scales it.
void PaintBuiltPicture(const BuiltDiagram& built, int32_t width, int32_t height, QPainter& painter);

// The part of that surface the drawing covers, with `margin` pixels around it, as a fitted
// picture shows it: left, top, width and height.
std::array<int32_t, 4> BuiltPictureBounds(const BuiltDiagram& built, int32_t width, int32_t height,
                                          int32_t margin);

}  // namespace pulsedex::render
