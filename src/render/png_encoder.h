// SPDX-License-Identifier: MIT
// Black-and-white pictures as one-bit PNG files, compressed row by row as the rows are read, with
// the encoder's effort chosen for line art.
#pragma once

#include <QImage>

#include "core/atomic_file.h"

namespace pulsedex::render {

enum class PngCompression {
  kFast,     // the fastest zlib level: larger files
  kDefault,  // large pictures: about the size of zlib's usual level in half its time
  kSmall,    // zlib's best: a few per cent smaller, five to ten times slower
};

// Writes `image`, which holds black and white only (any format: one bit per pixel or more), to
// `out` as a one-bit greyscale PNG with its resolution. Pixels lighter than mid-grey are white.
void WriteMonochromePng(const QImage& image, PngCompression compression, FileOutput& out);

}  // namespace pulsedex::render
