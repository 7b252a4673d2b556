// SPDX-License-Identifier: MIT
// Every source in golden/, NAME.vcd or NAME.json, imports to the bytes of NAME.dtx as the data
// file writer writes them, with the notes of NAME.notes (one a line; no file: no notes). A source
// takes its options from NAME.options, one "name=value" a line: signals, from, to, divisor and
// radix (hex, bin or dec: values as labels) for a dump, "value_labels", "keep_leading_zeros" and
// "full_names" alone for both. Texts are measured by the importers' estimate (half the font's
// pixel height a character), not by a font.
//
// PULSEDEX_REGENERATE_GOLDEN=1 writes the expected files from what the importers give instead of
// comparing: read the diff before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/data_file.h"
#include "interop/vcd_import.h"
#include "interop/wavejson.h"

namespace pulsedex::interop {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Sources() {
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(PULSEDEX_INTEROP_GOLDEN)) {
    const fs::path& path = entry.path();
    if (path.extension() == ".vcd" || path.extension() == ".json") sources.push_back(path);
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.flush()) << path;
}

VcdImportOptions SourceOptions(const fs::path& path) {
  VcdImportOptions options;
  std::istringstream lines(ReadBytes(path).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (name == "signals") {
      std::istringstream list(value);
      for (std::string signal; std::getline(list, signal, ',');) options.signals.push_back(signal);
    } else if (name == "from") {
      options.from = value;
    } else if (name == "to") {
      options.to = value;
    } else if (name == "divisor") {
      options.divisor = value;
    } else if (name == "radix") {
      options.value_labels = true;
      options.radix = value == "bin"   ? Radix::kBinary
                      : value == "dec" ? Radix::kDecimal
                                       : Radix::kHex;
    } else if (name == "value_labels") {
      options.value_labels = true;
    } else if (name == "keep_leading_zeros") {
      options.keep_leading_zeros = true;
    } else if (name == "full_names") {
      options.full_names = true;
    } else if (!line.empty()) {
      ADD_FAILURE() << path << ": unknown option line '" << line << "'";
    }
  }
  return options;
}

ImportResult Import(const fs::path& source) {
  fs::path options_path = source;
  const VcdImportOptions options = SourceOptions(options_path.replace_extension(".options"));
  if (source.extension() == ".vcd") {
    std::ifstream in(source, std::ios::binary);
    return ImportVcd(in, options);
  }
  return ImportWaveJson(ReadBytes(source).value_or(""), options);
}

class InteropGolden : public ::testing::TestWithParam<fs::path> {};

TEST_P(InteropGolden, GivesTheExpectedDataFileAndNotes) {
  const fs::path source = GetParam();
  const ImportResult result = Import(source);
  const std::string dtx = WriteDataFile(result.parameters, result.tables);
  std::string notes;
  for (const std::string& note : result.notes) notes += note + "\n";

  fs::path dtx_path = source;
  dtx_path.replace_extension(".dtx");
  fs::path notes_path = source;
  notes_path.replace_extension(".notes");
  if (const char* regenerate = std::getenv("PULSEDEX_REGENERATE_GOLDEN");
      regenerate != nullptr && std::string(regenerate) == "1") {
    WriteBytes(dtx_path, dtx);
    if (notes.empty()) {
      fs::remove(notes_path);
    } else {
      WriteBytes(notes_path, notes);
    }
    GTEST_SKIP() << "wrote " << dtx_path;
  }
  const auto expected = ReadBytes(dtx_path);
  ASSERT_TRUE(expected) << dtx_path << " is missing: run with PULSEDEX_REGENERATE_GOLDEN=1";
  EXPECT_EQ(dtx, *expected) << dtx_path;
  EXPECT_EQ(notes, ReadBytes(notes_path).value_or("")) << notes_path;
}

INSTANTIATE_TEST_SUITE_P(Files, InteropGolden, ::testing::ValuesIn(Sources()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.filename().string();
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace pulsedex::interop
