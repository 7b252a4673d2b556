// SPDX-License-Identifier: MIT
#include "render/png_encoder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "render/string_output.h"

namespace pulsedex::render {
namespace {

// Black and white with rows that repeat and rows that do not, and a width that leaves bits over
// in the last byte of a row.
QImage Pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      if ((y / 7) % 3 == 0 ? x % 11 == 0 : (x * 7 + y * 3) % 13 < 4) row[x] = qRgb(0, 0, 0);
    }
  }
  return image;
}

QImage Decoded(const QImage& image, PngCompression compression) {
  StringOutput out;
  WriteMonochromePng(image, compression, out);
  const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(out.Text().data()),
                                          static_cast<int>(out.Text().size()), "PNG");
  EXPECT_EQ(decoded.dotsPerMeterX(), image.dotsPerMeterX());
  return decoded.convertToFormat(QImage::Format_RGB32);
}

TEST(PngEncoder, KeepsEveryPixelOfEverySurfaceFormat) {
  const QImage source = Pattern(37, 29);
  // The same pixels with the other bit value for white.
  const auto flipped = [](QImage image) {
    const QList<QRgb> table = image.colorTable();
    image.invertPixels();
    image.setColorTable({table[1], table[0]});
    return image;
  };
  const QImage mono = source.convertToFormat(QImage::Format_Mono);
  const QImage lsb = source.convertToFormat(QImage::Format_MonoLSB);
  const struct {
    const char* name;
    QImage image;
  } cases[] = {
      {"32 bits", source},
      {"1 bit, most significant first", mono},
      {"1 bit, most significant first, colours swapped", flipped(mono)},
      {"1 bit, least significant first", lsb},
      {"1 bit, least significant first, colours swapped", flipped(lsb)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.image.convertToFormat(QImage::Format_RGB32), source) << c.name;
    for (const auto compression :
         {PngCompression::kFast, PngCompression::kDefault, PngCompression::kSmall}) {
      EXPECT_EQ(Decoded(c.image, compression), source)
          << c.name << ", compression " << static_cast<int>(compression);
    }
  }
}

// Large pictures store rows as differences to the row above.
TEST(PngEncoder, KeepsEveryPixelOfALargePicture) {
  const QImage source = Pattern(4103, 4200);
  EXPECT_EQ(Decoded(source.convertToFormat(QImage::Format_MonoLSB), PngCompression::kDefault),
            source);
}

}  // namespace
}  // namespace pulsedex::render
