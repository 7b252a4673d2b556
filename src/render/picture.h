// SPDX-License-Identifier: MIT
// Drawing a diagram without a window, as the first build in a fresh main window draws it, and
// encoding the result as a picture file.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/atomic_file.h"
#include "core/canvas.h"
#include "core/diagram_drawing.h"
#include "core/diagram_tables.h"
#include "render/build_sizing.h"
#include "render/png_encoder.h"

namespace pulsedex::render {

enum class PictureFormat { kBmp, kPng, kSvg, kPdf };

// "bmp", "png", "svg", "pdf" (any case), or a file name ending in one of them.
std::optional<PictureFormat> PictureFormatFor(std::string_view name_or_extension);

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

// A surface as a BMP or PNG file, byte for byte what RenderPicture gives for the same surface.
std::string EncodeRaster(const QImage& surface, PictureFormat format,
                         PngCompression compression = PngCompression::kDefault);
// The same into `out` as it is made: BMP rows and PNG rows as they are produced.
void WriteRaster(const QImage& surface, PictureFormat format, PngCompression compression,
                 FileOutput& out);

// The picture file, written to `out` as it is made: SVG and PNG as they grow, the other formats
// once encoded.
void WritePicture(const Parameters& parameters, const DiagramTables& tables, PictureFormat format,
                  const RenderOptions& options, MessageSink& messages, FileOutput& out);

// Pictures at a zoom above 1 are drawn in 32-bit colour, which allows less than the surface.
constexpr int32_t kMaxZoomedSide = 32767;
constexpr int64_t kMaxZoomedPixels = int64_t{512} * 1024 * 1024;

// The encoded picture file.
std::string RenderPicture(const Parameters& parameters, const DiagramTables& tables,
                          PictureFormat format, const RenderOptions& options,
                          MessageSink& messages);

}  // namespace pulsedex::render
