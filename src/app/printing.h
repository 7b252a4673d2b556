// SPDX-License-Identifier: MIT
// The built diagram on paper: drawn as its PDF picture is, so lines and text stay sharp.
#pragma once

#include <QRect>
#include <QSize>

#include "render/picture.h"

class QPrinter;

namespace pulsedex::app {

// The part of the surface that goes on paper: what the build drew, with a small white margin,
// and none of the empty surface beside it.
QRect PrintedPart(const render::BuiltDiagram& built, QSize surface);

// Turns the page to landscape for a picture wider than high, so that it fits larger.
void TurnPageFor(QPrinter& printer, QSize picture);

// Prints the drawn part of the picture of `surface` size that `built` drew: fitted to the page's
// printable area with its proportions kept, or at its natural size (96 picture pixels an inch)
// over as many pages as it needs, left to right, then top to bottom.
void PrintDiagram(QPrinter& printer, const render::BuiltDiagram& built, QSize surface,
                  bool actual_size);

}  // namespace pulsedex::app
