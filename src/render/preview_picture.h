// SPDX-License-Identifier: MIT
// The live picture of the diagram: a window onto the drawing at a zoom, drawn as vectors into an
// image at the screen's pixel ratio, by the build's own pass. Only the part looked at is drawn,
// and after an edit of states only the rows it touched.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

#include "core/diagram_document.h"
#include "core/diagram_drawing.h"
#include "core/diagram_model.h"

namespace pulsedex::render {

// The part of the zoomed drawing an image shows: `size` logical pixels from `origin` on.
struct PreviewView {
  QSize size;
  double pixel_ratio = 1;
  QPoint origin;
  double zoom = 1;
  bool operator==(const PreviewView&) const = default;
};

// A white image of the view's size at its pixel ratio.
QImage NewPreviewImage(const PreviewView& view);

// Draws `area` (logical pixels of the view) of the drawing of `model`, whose surface needs
// `need`, into `image`; the rest of the image stays as it was. Beyond the surface the image is
// grey. `poll` is called every so many marks and may throw to end the drawing. Failures of the
// pass throw as in a build; the segment message is not shown.
void DrawPreview(QImage& image, const PreviewView& view, const QRect& area,
                 const DiagramModel& model, DiagramDrawing::SurfaceNeed need,
                 const std::function<void()>& poll = {});

// The part of the view that `change` can have changed the drawing in, given the model after it:
// an empty rectangle when nothing shown changed, the whole view when anything may have.
QRect ChangedArea(const DocumentChange& change, const DiagramModel& model, const PreviewView& view);

// The zoom at which the whole of a surface of `need` fits into `size`, within the zooms offered.
double FitZoom(DiagramDrawing::SurfaceNeed need, QSize size);
constexpr double kLeastPreviewZoom = 1.0 / 64;
constexpr double kLargestPreviewZoom = 16;

}  // namespace pulsedex::render
