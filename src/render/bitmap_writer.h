// SPDX-License-Identifier: MIT
// Writing a surface as a Windows bitmap file.
#pragma once

#include <QImage>
#include <string>
#include <string_view>

#include "core/atomic_file.h"

namespace pulsedex::render {

// A Windows bitmap file of `image` into `out`: "BM", a 40-byte info header, 24 bits per pixel,
// rows bottom-up, each row expanded from the image as it is written, so that a one-bit surface
// is never held in colour whole.
void WriteBitmap(const QImage& image, FileOutput& out);

// Writes `image` to `path` as a BMP file under exactly that name, whatever its extension,
// through WriteStreamFile: a failure leaves an existing file as it was and throws StreamError
// "Cannot create file %s" (with `path`) when the file cannot be made or put in place, "Stream
// write error" when writing fails part way.
void WriteBitmapFile(const QImage& image, const std::string& path);

}  // namespace pulsedex::render
