// SPDX-License-Identifier: MIT
#include "render/png_encoder.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace pulsedex::render {
namespace {

// Below this many bytes of pixels zlib's default level takes a few tens of milliseconds at most,
// and on the smaller, text-heavy pictures both a lower level and the Up filter cost 10-50 % in
// size; larger pictures are mostly wave lines, where rows repeat the row above.
constexpr int64_t kLargePicture = int64_t{2} << 20;
constexpr size_t kIdatSize = size_t{256} << 10;
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;

struct Settings {
  int level;
  bool up;  // each row as its difference to the row above: repeated rows become zeros
};

// Measured on generated diagrams of 100 x 800 to 500 x 2000 signals x columns: Up and level 4
// take under half the time of level 6 for files from 3 % smaller to 1 % larger.
Settings SettingsFor(PngCompression compression, int64_t pixel_bytes) {
  const bool large = pixel_bytes >= kLargePicture;
  switch (compression) {
    case PngCompression::kFast:
      return {1, large};
    case PngCompression::kSmall:
      return {9, large};
    case PngCompression::kDefault:
      break;
  }
  return large ? Settings{4, true} : Settings{6, false};
}

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void WriteChunk(FileOutput& out, const char* type, std::string_view data) {
  std::string chunk;
  chunk.reserve(data.size() + 12);
  PutBigEndian(chunk, static_cast<uint32_t>(data.size()));
  chunk.append(type, 4);
  chunk.append(data);
  // The CRC covers the type and the data; zlib's CRC-32 is the one PNG uses.
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4),
                         static_cast<uInt>(4 + data.size()));
  PutBigEndian(chunk, static_cast<uint32_t>(crc));
  out.Write(chunk);
}

// Rows of the image as PNG wants them: one bit per pixel, the leftmost pixel in the most
// significant bit, 1 for white; the bits after the last pixel are white too.
class RowReader {
 public:
  explicit RowReader(const QImage& image) : image_(image) {
    switch (image_.format()) {
      case QImage::Format_Mono:
      case QImage::Format_MonoLSB:
        // The colour table says which bit value is white.
        invert_ = image_.colorCount() >= 2 && qGray(image_.color(0)) > qGray(image_.color(1));
        break;
      case QImage::Format_RGB32:
      case QImage::Format_ARGB32:
      case QImage::Format_ARGB32_Premultiplied:
        break;
      default:
        image_ = image_.convertToFormat(QImage::Format_RGB32);
    }
    if (image_.format() == QImage::Format_MonoLSB) {
      for (int i = 0; i < 256; ++i) {
        uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit) reversed |= ((i >> bit) & 1) << (7 - bit);
        reverse_[static_cast<size_t>(i)] = reversed;
      }
    }
  }

  int64_t RowBytes() const { return (int64_t{image_.width()} + 7) / 8; }

  void Read(int y, uint8_t* bits) const {
    const int width = image_.width();
    const auto row_bytes = static_cast<size_t>(RowBytes());
    const uchar* line = image_.constScanLine(y);
    if (image_.format() == QImage::Format_Mono || image_.format() == QImage::Format_MonoLSB) {
      const bool lsb = image_.format() == QImage::Format_MonoLSB;
      const uint8_t flip = invert_ ? 0xFF : 0x00;
      for (size_t i = 0; i < row_bytes; ++i) {
        bits[i] = static_cast<uint8_t>((lsb ? reverse_[line[i]] : line[i]) ^ flip);
      }
    } else {
      const auto* pixels = reinterpret_cast<const QRgb*>(line);
      for (size_t i = 0; i < row_bytes; ++i) {
        const QRgb* eight = pixels + i * 8;
        const int count = std::min(8, width - static_cast<int>(i * 8));
        // Most of a diagram is white paper: eight white pixels at once.
        if (count == 8) {
          std::array<uint64_t, 4> words;
          std::memcpy(words.data(), eight, sizeof words);
          if ((words[0] & words[1] & words[2] & words[3]) == ~uint64_t{0}) {
            bits[i] = 0xFF;
            continue;
          }
        }
        uint8_t byte = 0;
        for (int k = 0; k < count; ++k) {
          byte = static_cast<uint8_t>(byte << 1 | (qGray(eight[k]) >= 128 ? 1 : 0));
        }
        bits[i] = static_cast<uint8_t>(byte << (8 - count));
      }
    }
    if (const int used = width % 8; used != 0) {
      bits[row_bytes - 1] |= static_cast<uint8_t>(0xFF >> used);
    }
  }

 private:
  QImage image_;  // shares the caller's pixels unless it had to be converted
  bool invert_ = false;
  std::array<uint8_t, 256> reverse_{};
};

// A zlib stream whose output is written as IDAT chunks of kIdatSize bytes as it fills.
class IdatStream {
 public:
  IdatStream(int level, FileOutput& out) : out_(out), buffer_(kIdatSize) {
    if (deflateInit(&stream_, level) != Z_OK) throw std::bad_alloc();
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
  }
  ~IdatStream() { deflateEnd(&stream_); }
  IdatStream(const IdatStream&) = delete;
  IdatStream& operator=(const IdatStream&) = delete;

  void Add(const uint8_t* data, size_t size) { Deflate(data, size, Z_NO_FLUSH); }
  void Finish() { Deflate(nullptr, 0, Z_FINISH); }

 private:
  void Deflate(const uint8_t* data, size_t size, int flush) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) throw StreamError("Stream write error");
      if (stream_.avail_out == 0) Emit();
      if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_in == 0) break;
    }
    if (flush == Z_FINISH && stream_.avail_out != buffer_.size()) Emit();
  }

  void Emit() {
    const size_t size = buffer_.size() - stream_.avail_out;
    WriteChunk(out_, "IDAT", {reinterpret_cast<const char*>(buffer_.data()), size});
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
  }

  FileOutput& out_;
  std::vector<uint8_t> buffer_;
  z_stream stream_{};
};

}  // namespace

void WriteMonochromePng(const QImage& image, PngCompression compression, FileOutput& out) {
  if (image.isNull()) throw StreamError("Stream write error");
  const RowReader rows(image);
  const int height = image.height();
  const auto row_bytes = static_cast<size_t>(rows.RowBytes());
  const Settings settings = SettingsFor(compression, rows.RowBytes() * height);

  out.Write("\x89PNG\r\n\x1a\n");
  std::string header;
  PutBigEndian(header, static_cast<uint32_t>(image.width()));
  PutBigEndian(header, static_cast<uint32_t>(height));
  header += std::string_view("\x01\x00\x00\x00\x00", 5);  // 1 bit, greyscale, not interlaced
  WriteChunk(out, "IHDR", header);
  if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
    std::string resolution;
    PutBigEndian(resolution, static_cast<uint32_t>(std::max(0, image.dotsPerMeterX())));
    PutBigEndian(resolution, static_cast<uint32_t>(std::max(0, image.dotsPerMeterY())));
    resolution += '\x01';  // per metre
    WriteChunk(out, "pHYs", resolution);
  }

  IdatStream idat(settings.level, out);
  // Each row as PNG stores it: the filter byte, then the bits.
  std::vector<uint8_t> row(row_bytes + 1);
  std::vector<uint8_t> current(row_bytes);
  std::vector<uint8_t> above(row_bytes);
  for (int y = 0; y < height; ++y) {
    rows.Read(y, current.data());
    if (settings.up && y > 0) {
      row[0] = kFilterUp;
      for (size_t i = 0; i < row_bytes; ++i) {
        row[i + 1] = static_cast<uint8_t>(current[i] - above[i]);
      }
    } else {
      row[0] = kFilterNone;
      std::memcpy(row.data() + 1, current.data(), row_bytes);
    }
    idat.Add(row.data(), row.size());
    std::swap(current, above);
  }
  idat.Finish();
  WriteChunk(out, "IEND", {});
}

}  // namespace pulsedex::render
