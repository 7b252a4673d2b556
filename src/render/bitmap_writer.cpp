// SPDX-License-Identifier: MIT
#include "render/bitmap_writer.h"

#include <QBuffer>
#include <QByteArray>

#include "core/atomic_file.h"
#include "core/error.h"

namespace pulsedex::render {

std::string EncodeBitmap(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) throw StreamError("Stream write error");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void WriteBitmapFile(const QImage& image, const std::string& path) {
  WritePictureFile(EncodeBitmap(image), path);
}

void WritePictureFile(std::string_view bytes, const std::string& path) {
  WriteStreamFile(path, bytes);
}

}  // namespace pulsedex::render
