// SPDX-License-Identifier: MIT
#include "cli/cli.h"

#include <unistd.h>

#include <QLocale>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>

#include "core/atomic_file.h"
#include "core/data_file.h"
#include "core/error.h"
#include "core/linter.h"
#include "core/text.h"
#include "render/picture.h"

#ifdef PULSEDEX_HAVE_INTEROP
#include <fstream>
#include <sstream>

#include "core/interop/vcd_import.h"
#include "core/interop/wavejson.h"
#endif

namespace pulsedex::cli {
namespace {

constexpr const char* kUsageText =
    R"(Usage: pulsedex-cli COMMAND [OPTIONS] ARGS

Draw, convert and check Pulsedex timing diagrams (.dtx files) without a window.

Commands:
  render IN.dtx OUT   Draw the diagram as the program's first build draws it and write
                      it as a picture. The format follows OUT's extension:
                        .bmp  Windows bitmap, the same bytes as "Сохранить диаграмму"
                        .png  the same pixels as PNG
                        .svg  vector: the same lines, boxes and texts, text as text
                        .pdf  vector, one page the size of the picture
                      OUT "-" writes to standard output and needs --format.
      --zoom N                raster formats: N times the pixels (drawn from the
                              vector form, so lines and text stay sharp)
      --format FMT            bmp, png, svg or pdf, whatever OUT is called
      --decimal-separator C   the separator Scale is read with (default: the
                              locale's, as in the program)
  convert IN.dtx OUT.dtx
                      Load and save again, normalising as saving does (plain decimal
                      times, one character per state).
  check IN.dtx        Report, one line each with table, row and column, what would make
                      the drawing wrong or noisy: bad or decreasing times, states that
                      draw nothing, missing or duplicate signal names, times outside the
                      drawing, a tick step that draws no ticks.
      --decimal-separator C   as for render
  import-vcd IN.vcd OUT.dtx
                      Turn a simulator's value change dump into a diagram: one time
                      column per change, single signals for 1-bit variables (0 1 X Z),
                      buses for vectors (each new value shows as a cross).
      --signals LIST          comma-separated hierarchical names or globs
                              (tb.dut.*, clk); default: every variable
      --from T, --to T        the window, in dump units or with a unit (10ns)
      --divisor D             dump units per diagram time unit (or 1ns, ...)
  export-wavejson IN.dtx OUT.json
                      Write the diagram as WaveJSON (time columns must be evenly
                      spaced); what the format cannot carry is listed on stderr.
  import-wavejson IN.json OUT.dtx
                      Read WaveJSON (lanes, groups, wave characters, data, period,
                      phase, node/edge, head/foot) into a diagram.
  help [COMMAND]      This text.

Rows and columns are counted from 0 as the tables hold them: row 1 of Signals is the time
row, signals start in row 2, states in column 3.

Exit status: 0 done (check: nothing found); 1 an error, or check found problems;
2 bad usage, or check could not read the file.

Messages that the program shows in a box while drawing go to standard error, one line
each. Errors print the program's own message.
)";

// Segment messages of the drawing, one line each.
class StderrSink : public MessageSink {
 public:
  explicit StderrSink(std::ostream& err) : err_(err) {}
  void ShowMessage(const std::string& text) override { err_ << text << '\n'; }

 private:
  std::ostream& err_;
};

// A bar on standard error for long runs, only when a person watches it.
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled) {}
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void operator()(int32_t done, int32_t total) {
    if (!enabled_ || total <= 0) return;
    const int percent = static_cast<int>(int64_t{done} * 100 / total);
    if (percent == last_percent_) return;
    if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) {
      return;
    }
    last_percent_ = percent;
    shown_ = true;
    const int filled = percent * 30 / 100;
    std::fprintf(stderr, "\rdrawing [%.*s%.*s] %3d%%", filled, "##############################",
                 30 - filled, "                              ", percent);
    std::fflush(stderr);
  }

 private:
  bool enabled_;
  bool shown_ = false;
  int last_percent_ = -1;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Arguments Parse(const std::vector<std::string>& args, size_t first,
                std::initializer_list<const char*> known) {
  Arguments parsed;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 2 && arg.starts_with("--")) {
      std::string name = arg;
      std::string value;
      bool has_value = false;
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        has_value = true;
      }
      bool ok = false;
      for (const char* k : known) ok |= name == k;
      if (!ok) throw UsageError("unknown option " + name);
      if (!has_value) {
        if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
        value = args[++i];
      }
      parsed.options[name] = value;
    } else {
      parsed.positional.push_back(arg);
    }
  }
  return parsed;
}

std::string Option(const Arguments& a, const char* name, std::string fallback) {
  const auto it = a.options.find(name);
  return it == a.options.end() ? std::move(fallback) : it->second;
}

std::string LocaleSeparator() { return QLocale::system().decimalPoint().toStdString(); }

// The diagram as "Загрузить данные" leaves it in a fresh window.
void Load(const std::string& path, Parameters& parameters, DiagramTables& tables) {
  ResetTables(tables);
  LoadDataFile(path, parameters, tables);
}

// Pictures and other written files report as the picture commands of the program do.
void WriteOutput(const std::string& path, const std::string& bytes) {
  WriteStreamFile(path, bytes);
}

int Render(const Arguments& a, std::ostream& out, std::ostream& err) {
  if (a.positional.size() != 2) throw UsageError("render needs IN.dtx and OUT");
  const std::string& in = a.positional[0];
  const std::string& target = a.positional[1];
  const std::string format_name = Option(a, "--format", target == "-" ? "" : target);
  if (format_name.empty()) throw UsageError("writing to standard output needs --format");
  const auto format = render::PictureFormatFor(format_name);
  if (!format) throw UsageError("unknown picture format '" + format_name + "'");
  render::RenderOptions options;
  options.decimal_separator = Option(a, "--decimal-separator", LocaleSeparator());
  const std::string zoom = Option(a, "--zoom", "1");
  const auto zoom_value = TryStrToInt(zoom);
  if (!zoom_value || *zoom_value < 1 || *zoom_value > 64) {
    throw UsageError("--zoom takes a whole number from 1 to 64");
  }
  options.zoom = *zoom_value;
  Progress progress(isatty(STDERR_FILENO) != 0);
  options.progress = [&](int32_t done, int32_t total) { progress(done, total); };

  Parameters parameters;
  DiagramTables tables;
  Load(in, parameters, tables);
  StderrSink sink(err);
  const std::string bytes = render::RenderPicture(parameters, tables, *format, options, sink);
  if (target == "-") {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw StreamError("Stream write error");
  } else {
    WriteOutput(target, bytes);
  }
  return kOk;
}

int Convert(const Arguments& a) {
  if (a.positional.size() != 2) throw UsageError("convert needs IN.dtx and OUT.dtx");
  Parameters parameters;
  DiagramTables tables;
  Load(a.positional[0], parameters, tables);
  SaveDataFile(a.positional[1], parameters, tables);
  return kOk;
}

int Check(const Arguments& a, std::ostream& out, std::ostream& err) {
  if (a.positional.size() != 1) throw UsageError("check needs IN.dtx");
  Parameters parameters;
  DiagramTables tables;
  try {
    Load(a.positional[0], parameters, tables);
  } catch (const Error& e) {
    err << e.what() << ".\n";
    return kUsage;
  }
  const auto findings =
      CheckDiagram(parameters, tables, Option(a, "--decimal-separator", LocaleSeparator()));
  for (const auto& f : findings) out << a.positional[0] << ": " << FormatFinding(f) << '\n';
  return findings.empty() ? kOk : kFailed;
}

#ifdef PULSEDEX_HAVE_INTEROP
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InOutError(2);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Report(const std::vector<std::string>& notes, std::ostream& err) {
  for (const auto& note : notes) err << note << '\n';
}

int ImportVcdCommand(const Arguments& a, std::ostream& err) {
  if (a.positional.size() != 2) throw UsageError("import-vcd needs IN.vcd and OUT.dtx");
  interop::VcdImportOptions options;
  const std::string list = Option(a, "--signals", "");
  for (size_t start = 0; start < list.size();) {
    const size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) options.signals.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  options.from = Option(a, "--from", "");
  options.to = Option(a, "--to", "");
  options.divisor = Option(a, "--divisor", "");
  options.decimal_separator = LocaleSeparator();
  std::ifstream in(a.positional[0], std::ios::binary);
  if (!in) throw InOutError(2);
  const auto result = interop::ImportVcd(in, options);
  Report(result.warnings, err);
  SaveDataFile(a.positional[1], result.parameters, result.tables);
  return kOk;
}

int ExportWaveJsonCommand(const Arguments& a, std::ostream& err) {
  if (a.positional.size() != 2) throw UsageError("export-wavejson needs IN.dtx and OUT.json");
  Parameters parameters;
  DiagramTables tables;
  Load(a.positional[0], parameters, tables);
  const auto exported = interop::ExportWaveJson(parameters, tables);
  Report(exported.notes, err);
  WriteOutput(a.positional[1], exported.json);
  return kOk;
}

int ImportWaveJsonCommand(const Arguments& a, std::ostream& err) {
  if (a.positional.size() != 2) throw UsageError("import-wavejson needs IN.json and OUT.dtx");
  interop::WaveJsonImportOptions options;
  options.decimal_separator = LocaleSeparator();
  const auto imported = interop::ImportWaveJson(ReadText(a.positional[0]), options);
  Report(imported.notes, err);
  SaveDataFile(a.positional[1], imported.parameters, imported.tables);
  return kOk;
}
#endif

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsageText;
    return kUsage;
  }
  const std::string& command = args[0];
  try {
    if (command == "help" || command == "--help" || command == "-h") {
      out << kUsageText;
      return kOk;
    }
    if (command == "--version") {
      out << "pulsedex-cli 1.0.0\n";
      return kOk;
    }
    const bool wants_help = args.size() > 1 && (args[1] == "--help" || args[1] == "-h");
    if (wants_help) {
      out << kUsageText;
      return kOk;
    }
    if (command == "render") {
      return Render(Parse(args, 1, {"--zoom", "--format", "--decimal-separator"}), out, err);
    }
    if (command == "convert") return Convert(Parse(args, 1, {}));
    if (command == "check") return Check(Parse(args, 1, {"--decimal-separator"}), out, err);
#ifdef PULSEDEX_HAVE_INTEROP
    if (command == "import-vcd") {
      return ImportVcdCommand(Parse(args, 1, {"--signals", "--from", "--to", "--divisor"}), err);
    }
    if (command == "export-wavejson") return ExportWaveJsonCommand(Parse(args, 1, {}), err);
    if (command == "import-wavejson") return ImportWaveJsonCommand(Parse(args, 1, {}), err);
#endif
    throw UsageError("unknown command '" + command + "'");
  } catch (const UsageError& e) {
    err << "pulsedex-cli: " << e.what() << "\n\n" << kUsageText;
    return kUsage;
  } catch (const Error& e) {
    // The program's error box adds a full stop to the message; so does the tool.
    err << e.what() << ".\n";
    return kFailed;
  }
}

}  // namespace pulsedex::cli
