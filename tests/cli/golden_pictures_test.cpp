// SPDX-License-Identifier: MIT
// Every picture format, byte for byte, against files made before the drawing and encoding were
// last reworked: the surface, the stamping of lines and the encoders may change how they work,
// never what they produce (for PNG: the pixels, as its compression may be tuned).
// PULSEDEX_UPDATE_GOLDEN=1 rewrites the files (then review the diff).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace pulsedex::cli {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  const char* input;   // in examples/ or, with a slash, in the golden folder
  const char* golden;  // file name in the golden folder; ".gz" stored compressed
  std::vector<std::string> options;
};

const GoldenCase kCases[] = {
    {"spi-transfer.dtx", "spi-transfer.png", {}},
    {"spi-transfer.dtx", "spi-transfer.bmp.gz", {}},
    {"spi-transfer.dtx", "spi-transfer.svg", {}},
    {"spi-transfer.dtx", "spi-transfer-zoom3.png", {"--zoom", "3"}},
    {"spi-transfer.dtx", "spi-transfer-fit.png", {"--fit"}},
    {"spi-transfer.dtx", "spi-transfer-fit.svg", {"--fit"}},
    {"sram-read.dtx", "sram-read.png", {}},
    {"sram-read.dtx", "sram-read.bmp.gz", {}},
    {"sram-read.dtx", "sram-read.svg", {}},
    {"i2c-start-stop.dtx", "i2c-start-stop.png", {}},
    {"i2c-start-stop.dtx", "i2c-start-stop.bmp.gz", {}},
    {"i2c-start-stop.dtx", "i2c-start-stop.svg", {}},
    {"bus-x-z.dtx", "bus-x-z.png", {}},
    {"bus-x-z.dtx", "bus-x-z.bmp.gz", {}},
    {"bus-x-z.dtx", "bus-x-z.svg", {}},
    {"spi-bytes.dtx", "spi-bytes.png", {}},
    {"spi-bytes.dtx", "spi-bytes.svg", {}},
    {"memory-read.dtx", "memory-read.png", {}},
    {"memory-read.dtx", "memory-read.svg", {}},
    {"/generated-12x120.dtx", "generated-12x120.png", {}},
    {"/generated-12x120.dtx", "generated-12x120.bmp.gz", {}},
    {"/generated-12x120.dtx", "generated-12x120.svg", {}},
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.golden; }

std::string ReadPlain(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsCompressed(const fs::path& path) { return path.extension() == ".gz"; }

std::string ReadGolden(const fs::path& path) {
  if (!IsCompressed(path)) return ReadPlain(path);
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string bytes;
  char buffer[1 << 16];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
  gzclose(file);
  return bytes;
}

void WriteGolden(const fs::path& path, const std::string& bytes) {
  if (!IsCompressed(path)) {
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  gzFile file = gzopen(path.c_str(), "wb9");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(gzwrite(file, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
  gzclose(file);
}

class GoldenPictures : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenPictures, RenderAsBefore) {
  const GoldenCase& c = GetParam();
  const fs::path golden_dir = PULSEDEX_GOLDEN_DIR;
  const std::string input = c.input[0] == '/' ? (golden_dir / (c.input + 1)).string()
                                              : std::string(PULSEDEX_EXAMPLES) + "/" + c.input;
  fs::path golden = golden_dir / c.golden;
  const fs::path out = fs::temp_directory_path() /
                       ("pulsedex-golden-" + std::to_string(::getpid()) + "-" +
                        (IsCompressed(golden) ? golden.stem() : golden.filename()).string());
  std::vector<std::string> args = {"render", input, out.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::istringstream in;
  std::ostringstream stdout_text, stderr_text;
  ASSERT_EQ(cli::Run(args, Console{in, stdout_text, stderr_text}), kOk) << stderr_text.str();
  const std::string bytes = ReadPlain(out);
  fs::remove(out);
  if (std::getenv("PULSEDEX_UPDATE_GOLDEN") != nullptr) WriteGolden(golden, bytes);
  const std::string expected = ReadGolden(golden);
  ASSERT_FALSE(expected.empty()) << "no golden file " << golden;
  if (golden.extension() == ".png") {
    // The compression may be tuned; the pixels may not.
    auto pixels = [](const std::string& png) {
      return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG")
          .convertToFormat(QImage::Format_RGB32);
    };
    const QImage image = pixels(bytes);
    ASSERT_FALSE(image.isNull()) << c.golden;
    EXPECT_TRUE(image == pixels(expected)) << c.golden << " shows other pixels";
    return;
  }
  ASSERT_EQ(bytes.size(), expected.size()) << c.golden;
  // The first differing byte says more than two megabytes of diff.
  const auto [mine, theirs] = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
  EXPECT_TRUE(mine == bytes.end()) << c.golden << " differs from byte " << (mine - bytes.begin());
}

std::string CaseName(const testing::TestParamInfo<GoldenCase>& info) {
  std::string name = info.param.golden;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenPictures, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace pulsedex::cli
