// SPDX-License-Identifier: MIT
#include "render/bitmap_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace pulsedex::render {
namespace {

// Turns a QImage into an uncompressed 24-bit bitmap stream, built up in one reusable string
// buffer. The headers go in first, then rows are appended from the last scan line to the first,
// and the buffer goes to the FileOutput whenever it reaches kChunk. Two pixel paths share that
// loop: a 256-entry lookup for one-bit images and a per-pixel copy for the rest. An image without
// rows yields the 54 header bytes alone.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// Dots per meter when the image states none: 72 dots per inch.
constexpr int kDefaultDotsPerMeter = 2834;
// Rows go out in pieces of about this size.
constexpr size_t kChunk = size_t{1} << 20;

// Stores the low `size` bytes of `value`, least significant first, whatever the host's byte order:
// 54 in 4 bytes becomes 36 00 00 00 in hex. The range must lie inside `bytes`, since the indexing
// is unchecked.
void PutLe(std::string& bytes, size_t at, uint32_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Headers(const QImage& image, size_t row_size) {
  std::string header(kFileHeaderSize + kInfoHeaderSize, '\0');
  const uint64_t pixels_size = uint64_t{row_size} * static_cast<uint64_t>(image.height());
  header[0] = 'B';
  header[1] = 'M';
  // Sizes beyond 4 GiB do not fit the fields; they wrap, as the fields' readers know.
  PutLe(header, 2, static_cast<uint32_t>(pixels_size + header.size()), 4);
  PutLe(header, 10, static_cast<uint32_t>(header.size()), 4);
  PutLe(header, 14, kInfoHeaderSize, 4);
  PutLe(header, 18, static_cast<uint32_t>(image.width()), 4);
  // A positive height declares the rows bottom-up, which WriteBitmap's descending loop must match.
  PutLe(header, 22, static_cast<uint32_t>(image.height()), 4);
  PutLe(header, 26, 1, 2);   // planes
  PutLe(header, 28, 24, 2);  // bits per pixel
  PutLe(header, 34, static_cast<uint32_t>(pixels_size), 4);
  const auto dots = [](int per_meter) {
    return static_cast<uint32_t>(per_meter > 0 ? per_meter : kDefaultDotsPerMeter);
  };
  PutLe(header, 38, dots(image.dotsPerMeterX()), 4);
  PutLe(header, 42, dots(image.dotsPerMeterY()), 4);
  return header;
}

}  // namespace

void WriteBitmap(const QImage& image, FileOutput& out) {
  // One-bit images are expanded eight pixels at a time through their colour table; others
  // through 32-bit colour.
  const bool one_bit = image.depth() == 1;
  const QImage source = one_bit ? image.convertToFormat(QImage::Format_Mono)
                                : image.convertToFormat(QImage::Format_RGB32);
  const int width = source.width();
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes (15 + 3) / 4 * 4 =
  // 16.
  const size_t row_size = (size_t(width) * 3 + 3) / 4 * 4;
  std::vector<std::array<uchar, 24>> eight_pixels;
  if (one_bit) {
    eight_pixels.resize(256);
    for (int byte = 0; byte < 256; ++byte) {
      for (int bit = 0; bit < 8; ++bit) {
        // Format_Mono keeps the leftmost pixel in the top bit, hence the shift by 7 - bit.
        const QRgb colour = source.color((byte >> (7 - bit)) & 1);
        eight_pixels[byte][3 * bit] = static_cast<uchar>(qBlue(colour));
        eight_pixels[byte][3 * bit + 1] = static_cast<uchar>(qGreen(colour));
        eight_pixels[byte][3 * bit + 2] = static_cast<uchar>(qRed(colour));
      }
    }
  }
  std::string buffer = Headers(source, row_size);
  buffer.reserve(std::max(kChunk, row_size) + buffer.size());
  for (int y = source.height() - 1; y >= 0; --y) {
    const size_t at = buffer.size();
    // The added bytes are zero, so the padding needs no write; `row` is taken only afterwards
    // because growing may move the buffer.
    buffer.resize(at + row_size);
    auto* row = reinterpret_cast<uchar*>(buffer.data() + at);
    const uchar* line = source.constScanLine(y);
    if (one_bit) {
      for (int x = 0; x < width; x += 8) {
        const auto& pixels = eight_pixels[line[x >> 3]];
        // The last byte may hold fewer than 8 pixels: at width 10, x = 8 copies 2 * 3 = 6 bytes.
        std::copy_n(pixels.begin(), std::min(8, width - x) * 3, row + 3 * x);
      }
    } else {
      const auto* pixels = reinterpret_cast<const QRgb*>(line);
      for (int x = 0; x < width; ++x) {
        row[3 * x] = static_cast<uchar>(qBlue(pixels[x]));
        row[3 * x + 1] = static_cast<uchar>(qGreen(pixels[x]));
        row[3 * x + 2] = static_cast<uchar>(qRed(pixels[x]));
      }
    }
    if (buffer.size() >= kChunk) {
      out.Write(buffer);
      buffer.clear();
    }
  }
  if (!buffer.empty()) out.Write(buffer);
}

void WriteBitmapFile(const QImage& image, const std::string& path) {
  WriteStreamFile(path, [&image](FileOutput& out) { WriteBitmap(image, out); });
}

}  // namespace pulsedex::render
