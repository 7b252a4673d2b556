// SPDX-License-Identifier: MIT
#include "render/bitmap_writer.h"

#include "core/atomic_file.h"
#include "render/picture.h"

namespace pulsedex::render {

std::string EncodeBitmap(const QImage& image) { return EncodeRaster(image, PictureFormat::kBmp); }

void WriteBitmapFile(const QImage& image, const std::string& path) {
  WritePictureFile(EncodeBitmap(image), path);
}

void WritePictureFile(std::string_view bytes, const std::string& path) {
  WriteStreamFile(path, bytes);
}

}  // namespace pulsedex::render
