// SPDX-License-Identifier: MIT
#include "interop/templates.h"

#include <gtest/gtest.h>

#include "table_probe.h"

namespace pulsedex::interop {
namespace {

using testing::StateAt;
using testing::TextAt;

struct Diagram {
  Parameters parameters;
  DiagramTables tables;
};

Diagram Make(std::string_view name, const TemplateOptions& options) {
  Diagram d;
  MakeTemplate(name, options, d.parameters, d.tables);
  return d;
}

// The times at which `clock` changes to `level`, in order.
std::vector<int64_t> Edges(const DiagramTables& t, const std::string& clock, const char* level,
                           int64_t end) {
  std::vector<int64_t> edges;
  for (int64_t time = 1; time < end; ++time) {
    if (StateAt(t, clock, time) == level && StateAt(t, clock, time - 1) != level) {
      edges.push_back(time);
    }
  }
  return edges;
}

// What a receiver samples: `data` just before each edge, most significant bit first.
int32_t Sampled(const DiagramTables& t, const std::string& data, const std::vector<int64_t>& at) {
  int32_t value = 0;
  for (int64_t time : at) {
    const std::string bit = StateAt(t, data, time);
    EXPECT_TRUE(bit == "0" || bit == "1") << data << " at " << time << ": " << bit;
    value = value << 1 | (bit == "1" ? 1 : 0);
  }
  return value;
}

// Each mode samples on its own edge (modes 0 and 3 rising, 1 and 2 falling): the bytes' boxes
// hold over every one of them while CS is low. With CPHA clear the data are out before the first
// clock edge, with CPHA set they come with it.
TEST(Templates, SpiHoldsTheBytesOverTheSamplingEdgesOfEveryMode) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    TemplateOptions options;
    options.spi_mode = mode;
    options.byte = 0xA5;
    options.reply = 0x0C;
    const Diagram d = Make("spi", options);
    const bool rising = mode == 0 || mode == 3;
    const auto edges = Edges(d.tables, "SCLK", rising ? "1" : "0", 220);
    ASSERT_EQ(edges.size(), 8u);
    for (int64_t time : edges) {
      EXPECT_EQ(TextAt(d.tables, "MOSI", time - 1), "A5") << time;
      EXPECT_EQ(TextAt(d.tables, "MOSI", time), "A5") << time;
      EXPECT_EQ(TextAt(d.tables, "MISO", time), "0C") << time;
      EXPECT_EQ(StateAt(d.tables, "CS", time), "0");
    }
    const auto first = Edges(d.tables, "SCLK", mode >= 2 ? "0" : "1", 220).front();
    EXPECT_EQ(TextAt(d.tables, "MOSI", first - 1), (mode & 1) != 0 ? "Z" : "A5");
    EXPECT_EQ(StateAt(d.tables, "SCLK", 0), mode >= 2 ? "1" : "0");
  }
}

// SDA changes only while SCL is low, but for START and STOP; a receiver reads the address,
// R/W, the ACKs and the byte at SCL's rising edges.
TEST(Templates, I2cSendsAddressDirectionAndByteBetweenStartAndStop) {
  TemplateOptions options;
  options.address = 0x2B;
  options.read = true;
  options.byte = 0x96;
  const Diagram d = Make("i2c", options);
  const auto rising = Edges(d.tables, "SCL", "1", 440);
  ASSERT_EQ(rising.size(), 19u);  // 18 bits and the one before STOP
  const std::vector<int64_t> address(rising.begin(), rising.begin() + 7);
  EXPECT_EQ(Sampled(d.tables, "SDA", address), 0x2B);
  EXPECT_EQ(StateAt(d.tables, "SDA", rising[7]), "1");  // read
  EXPECT_EQ(StateAt(d.tables, "SDA", rising[8]), "0");  // ACK
  EXPECT_EQ(Sampled(d.tables, "SDA", {rising.begin() + 9, rising.begin() + 17}), 0x96);
  EXPECT_EQ(StateAt(d.tables, "SDA", rising[17]), "0");  // ACK
  int32_t starts = 0;
  int32_t stops = 0;
  for (int64_t time = 1; time < 440; ++time) {
    const std::string sda = StateAt(d.tables, "SDA", time);
    if (sda == StateAt(d.tables, "SDA", time - 1)) continue;
    if (StateAt(d.tables, "SCL", time) == "1") (sda == "0" ? starts : stops)++;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
}

TEST(Templates, UartSendsStartBitByteFromBitZeroAndStopBit) {
  TemplateOptions options;
  options.byte = 0x35;
  const Diagram d = Make("uart", options);
  EXPECT_EQ(StateAt(d.tables, "TX", 10), "1");
  EXPECT_EQ(StateAt(d.tables, "TX", 30), "0");
  int32_t value = 0;
  for (int bit = 0; bit < 8; ++bit) value |= (StateAt(d.tables, "TX", 50 + 20 * bit) == "1") << bit;
  EXPECT_EQ(value, 0x35);
  EXPECT_EQ(StateAt(d.tables, "TX", 210), "1");
}

TEST(Templates, RefuseUnknownNamesAndValuesOutOfRange) {
  const struct {
    std::string_view name;
    TemplateOptions options;
    std::string message;
  } cases[] = {
      {"spi3", {}, "no template is named 'spi3'; there are spi, i2c, uart, sram-read, valid-ready"},
      {"spi", {.spi_mode = 4}, "the SPI mode 4 is not from 0 to 3"},
      {"uart", {.byte = 256}, "the byte 256 is not from 0 to 255"},
      {"i2c", {.address = 128}, "the address 128 is not from 0 to 127"},
  };
  for (const auto& c : cases) {
    try {
      Make(c.name, c.options);
      ADD_FAILURE() << c.message;
    } catch (const TemplateError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace pulsedex::interop
