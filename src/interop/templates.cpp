// SPDX-License-Identifier: MIT
#include "interop/templates.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/signal_state.h"
#include "interop/diagram_builder.h"

namespace pulsedex::interop {
namespace {

std::string Hex(int32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// A diagram written as changes: each signal's state from a time on, the tables laid out with one
// column per time at which anything changes.
class Sketch {
 public:
  Sketch(std::string scale, int32_t end, std::string step)
      : parameters_{std::move(scale), std::to_string(end), std::move(step)} {}

  size_t Signal(std::string name, std::string type) {
    signals_.push_back({std::move(name), std::move(type), {}});
    return signals_.size() - 1;
  }
  // A state equal to the one in force is left out: a repeated level would draw an edge.
  void Set(size_t signal, int32_t time, std::string state) {
    auto& changes = signals_[signal].changes;
    auto before = changes.upper_bound(time);
    if (before != changes.begin() && std::prev(before)->second == state) return;
    changes[time] = std::move(state);
  }
  // Several signals changing at one time.
  void At(int32_t time, std::initializer_list<std::pair<size_t, std::string>> states) {
    for (const auto& [signal, state] : states) Set(signal, time, state);
  }
  // `bits` from the most significant, one every `period` from `start`.
  void SetBits(size_t signal, int32_t start, int32_t period, int32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      Set(signal, start + i * period, (value >> (count - 1 - i) & 1) != 0 ? "1" : "0");
    }
  }
  void Timing(std::string start, int32_t start_time, std::string end, int32_t end_time,
              std::string label) {
    timings_.push_back({std::move(start), start_time, std::move(end), end_time, std::move(label)});
  }
  void Comment(std::string signal, int32_t time, std::string text) {
    comments_.push_back({std::move(signal), time, std::move(text)});
  }

  void Write(Parameters& parameters, DiagramTables& tables) const {
    std::vector<int64_t> times;
    for (const auto& s : signals_) {
      for (const auto& [time, state] : s.changes) times.push_back(time);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    LayOutDiagram(tables, times, signals_.size());
    for (size_t i = 0; i < signals_.size(); ++i) {
      SetSignal(tables, i, signals_[i].name, signals_[i].type);
      for (const auto& [time, state] : signals_[i].changes) {
        const auto column = std::lower_bound(times.begin(), times.end(), time) - times.begin();
        SetState(tables, i, static_cast<size_t>(column), state);
      }
    }
    for (const auto& t : timings_) {
      AppendTiming(tables, t.start, t.start_time, t.end, t.end_time, t.label);
    }
    for (const auto& c : comments_) AppendComment(tables, c.signal, c.time, c.text);
    parameters = parameters_;
  }

 private:
  struct Row {
    std::string name;
    std::string type;
    std::map<int32_t, std::string> changes;
  };
  struct TimingRow {
    std::string start;
    int32_t start_time;
    std::string end;
    int32_t end_time;
    std::string label;
  };
  struct CommentRow {
    std::string signal;
    int32_t time;
    std::string text;
  };
  Parameters parameters_;
  std::vector<Row> signals_;
  std::vector<TimingRow> timings_;
  std::vector<CommentRow> comments_;
};

// One byte a transfer, a bit every 20 time units. The clock idles at CPOL (mode bit 1); with CPHA
// (mode bit 0) clear the data are out half a clock before the first edge, with CPHA set they come
// with the first edge. MOSI and MISO are buses that show each byte in one box over its eight
// bits, held until CS rises, so that every sampling edge of the mode falls inside the box.
Sketch Spi(const TemplateOptions& o) {
  const int cpol = o.spi_mode >> 1 & 1;
  const int cpha = o.spi_mode & 1;
  Sketch s("2", 220, "20");
  const size_t cs = s.Signal("CS", "S");
  const size_t sclk = s.Signal("SCLK", "S");
  const size_t mosi = s.Signal("MOSI", "M");
  const size_t miso = s.Signal("MISO", "M");
  const char* idle = cpol != 0 ? "1" : "0";
  const char* active = cpol != 0 ? "0" : "1";
  s.At(0, {{cs, "1"}, {sclk, idle}, {mosi, "Z"}, {miso, "Z"}});
  s.Set(cs, 20, "0");
  for (int bit = 0; bit < 8; ++bit) {
    const int32_t lead = 30 + 20 * bit;
    s.Set(sclk, lead, active);
    s.Set(sclk, lead + 10, idle);
  }
  const int32_t first_data = cpha != 0 ? 30 : 20;
  s.At(first_data,
       {{mosi, CellOfBusValue(Hex(o.byte, 2))}, {miso, CellOfBusValue(Hex(o.reply, 2))}});
  s.At(190, {{cs, "1"}, {mosi, "Z"}, {miso, "Z"}});
  s.Comment("CS", 100, "SPI, режим " + std::to_string(o.spi_mode));
  return s;
}

// START, the address and R/W, the target's ACK, one data byte, ACK, STOP. A bit every 20 time
// units: SDA changes while SCL is low, SCL is high in the second half.
Sketch I2c(const TemplateOptions& o) {
  Sketch s("2", 440, "40");
  const size_t scl = s.Signal("SCL", "S");
  const size_t sda = s.Signal("SDA", "S");
  s.Set(scl, 0, "1");
  s.Set(sda, 0, "1");
  s.Set(sda, 10, "0");
  s.Comment("SDA", 10, "START");
  const int32_t first = 20;
  std::vector<int> bits;
  for (int i = 6; i >= 0; --i) bits.push_back(o.address >> i & 1);
  bits.push_back(o.read ? 1 : 0);
  bits.push_back(0);  // ACK
  for (int i = 7; i >= 0; --i) bits.push_back(o.byte >> i & 1);
  bits.push_back(0);  // ACK
  for (size_t k = 0; k < bits.size(); ++k) {
    const int32_t t = first + 20 * static_cast<int32_t>(k);
    s.Set(scl, t, "0");
    s.Set(sda, t + 5, bits[k] != 0 ? "1" : "0");
    s.Set(scl, t + 10, "1");
  }
  const int32_t stop = first + 20 * static_cast<int32_t>(bits.size());
  s.Set(scl, stop, "0");
  s.Set(sda, stop + 5, "0");
  s.Set(scl, stop + 10, "1");
  s.Set(sda, stop + 20, "1");
  s.Comment("SDA", stop + 20, "STOP");
  s.Comment("SCL", first + 70, "адрес 0x" + Hex(o.address, 2) + (o.read ? " R" : " W"));
  s.Comment("SCL", first + 20 * 8 + 10, "ACK");
  s.Comment("SCL", first + 20 * 9 + 80, "данные 0x" + Hex(o.byte, 2));
  s.Comment("SCL", first + 20 * 17 + 10, "ACK");
  return s;
}

// 8N1: a low start bit, eight data bits from the least significant, a high stop bit.
Sketch Uart(const TemplateOptions& o) {
  Sketch s("3", 260, "20");
  const size_t tx = s.Signal("TX", "S");
  const size_t frame = s.Signal("кадр", "M");
  s.Set(tx, 0, "1");
  s.Set(frame, 0, "Z");
  s.Set(tx, 20, "0");
  s.Set(frame, 20, "старт");
  for (int bit = 0; bit < 8; ++bit) {
    const int32_t t = 40 + 20 * bit;
    s.Set(tx, t, (o.byte >> bit & 1) != 0 ? "1" : "0");
    s.Set(frame, t, "D" + std::to_string(bit));
  }
  s.Set(tx, 200, "1");
  s.Set(frame, 200, "стоп");
  s.Set(frame, 220, "Z");
  s.Comment("TX", 120, "0x" + Hex(o.byte, 2));
  return s;
}

// An asynchronous read: the data are valid tAA after the address and tOE after OE falls.
Sketch SramRead(const TemplateOptions& o) {
  Sketch s("2", 220, "20");
  const size_t addr = s.Signal("ADDR", "M");
  const size_t ce = s.Signal("CE#", "S");
  const size_t oe = s.Signal("OE#", "S");
  const size_t data = s.Signal("DATA", "M");
  s.At(0, {{addr, "X"}, {ce, "1"}, {oe, "1"}, {data, "Z"}});
  s.At(20, {{addr, Hex(o.address, 4)}, {ce, "0"}});
  s.At(60, {{oe, "0"}});
  s.At(80, {{data, "X"}});
  s.At(120, {{data, Hex(o.byte, 2)}});
  s.At(180, {{addr, "X"}, {ce, "1"}, {oe, "1"}});
  s.At(190, {{data, "Z"}});
  s.Timing("ADDR", 20, "DATA", 120, "tAA = %t нс");
  s.Timing("OE#", 60, "DATA", 120, "tOE = %t нс");
  return s;
}

// A transfer happens at the rising clock edge where VALID and READY are both high; the source
// holds VALID and DATA until then.
Sketch ValidReady(const TemplateOptions& o) {
  Sketch s("2", 240, "40");
  const size_t clk = s.Signal("CLK", "S");
  const size_t valid = s.Signal("VALID", "S");
  const size_t ready = s.Signal("READY", "S");
  const size_t data = s.Signal("DATA", "M");
  for (int32_t t = 0; t < 240; t += 40) {
    s.Set(clk, t, "0");
    s.Set(clk, t + 20, "1");
  }
  s.At(0, {{valid, "0"}, {ready, "0"}, {data, "X"}});
  s.At(65, {{valid, "1"}, {data, Hex(o.byte, 2)}});
  s.At(145, {{ready, "1"}});
  s.At(185, {{valid, "0"}, {ready, "0"}, {data, "X"}});
  s.Comment("CLK", 180, "передача");
  return s;
}

struct Entry {
  std::string_view name;
  Sketch (*make)(const TemplateOptions&);
};
constexpr Entry kTemplates[] = {
    {"spi", Spi},
    {"i2c", I2c},
    {"uart", Uart},
    {"sram-read", SramRead},
    {"valid-ready", ValidReady},
};

void CheckRange(const char* what, int32_t value, int32_t high) {
  if (value < 0 || value > high) {
    throw TemplateError(std::string(what) + " " + std::to_string(value) + " is not from 0 to " +
                        std::to_string(high));
  }
}

}  // namespace

std::span<const std::string_view> TemplateNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list;
    for (const Entry& e : kTemplates) list.push_back(e.name);
    return list;
  }();
  return names;
}

void MakeTemplate(std::string_view name, const TemplateOptions& options, Parameters& parameters,
                  DiagramTables& tables) {
  CheckRange("the SPI mode", options.spi_mode, 3);
  CheckRange("the byte", options.byte, 255);
  CheckRange("the reply byte", options.reply, 255);
  CheckRange("the address", options.address, 127);
  for (const Entry& e : kTemplates) {
    if (e.name == name) return e.make(options).Write(parameters, tables);
  }
  std::string known;
  for (const Entry& e : kTemplates) known += (known.empty() ? "" : ", ") + std::string(e.name);
  throw TemplateError("no template is named " + Quoted(name) + "; there are " + known);
}

}  // namespace pulsedex::interop
