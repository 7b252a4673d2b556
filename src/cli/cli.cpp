// SPDX-License-Identifier: MIT
#include "cli/cli.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>
#include <utility>

#include "cli/arguments.h"
#include "cli/progress.h"
#include "core/atomic_file.h"
#include "core/data_file.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/linter.h"
#include "core/text.h"
#include "core/version.h"
#include "interop/json.h"
#include "interop/templates.h"
#include "interop/text_formats.h"
#include "interop/vcd_import.h"
#include "interop/wavejson.h"
#include "render/output_format.h"
#include "render/picture.h"
#include "render/raster_canvas.h"

namespace pulsedex::cli {
namespace {

// Runs one command line of the tool. Run registers the text formats, finds the command in the
// table and parses its options; RunJobs turns the positional words into Jobs and has the command's
// prepare function check the options and return a Plan. The plan's runner is then called for each
// job with one shared Session, which does the reading, writing, progress and messages. Usage
// errors found before the first job end the run with kUsage, while an ordinary exception inside a
// job is reported and the next job still runs. The exit status is the highest of the jobs'
// statuses.
constexpr std::string_view kProgram = "pulsedex-cli";
constexpr const char* kStandardStream = "-";

// ---------------------------------------------------------------------------------------------
// The commands as the help describes them

struct Job {
  // The file to read, or "-". For `new`, which reads nothing, it is the file to write, so that
  // errors about it carry the right name.
  std::string input;
  std::string output;  // empty for a command that writes no file
};

// Declared ahead because JobRunner names it in its signature; the class itself follows the helpers
// it uses.
class Session;

// What runs one job, with the options already checked; returns the job's exit status.
using JobRunner = std::function<int(Session&, const Job&)>;

// What a prepare function hands back. The functions run after prepare has returned, so they must
// own what they need or share it, not refer to prepare's locals.
struct Plan {
  JobRunner run;
  std::function<void(Session&)> finish = nullptr;  // after the last job, when given
};

// One row of the table in Commands(). The same row drives the help, the parsing, the way
// positional words become jobs, and the work, so a new command needs a row and a prepare function.
struct Command {
  const char* name;
  std::vector<const char*> forms;  // the arguments, after the name
  std::string text;                // what it does, lines without indentation
  std::string options_text;        // its own options, lines without indentation
  std::vector<OptionSpec> options;
  // The extension -o gives each output; "" takes it from --format; nullptr: no output files.
  const char* output_extension;
  // RunJobs starts each job with this status, and it stands when the job throws. It is kUsage for
  // `check`, where kFailed already means that something was found.
  int failure_status;  // of an input that fails
  // Called once, before the output folder is made and before the first job. It should refuse bad
  // options here with UsageError, since the same error thrown from a job would be reported as that
  // input's failure.
  Plan (*prepare)(const Arguments&, const std::vector<Job>&);
};

constexpr const char* kIntroduction =
    "Draw, convert and check Pulsedex timing diagrams (.dtx files) without a window.\n";

constexpr const char* kOutputDirText =
    R"(-o, --output-dir DIR    write each input's output into DIR (made when missing),
                        named as the input with the output's extension; several
                        inputs are then allowed, and one that fails does not stop
                        the others
)";

constexpr const char* kCommonOptionsText =
    R"(-q, --quiet             no progress bar (one shows on a terminal for work that
                        takes over half a second)
-h, --help              this command's help
--                      what follows is a file name, even when it starts with -
)";

constexpr const char* kFooterText =
    R"(A file name "-" reads standard input or writes standard output.

Rows and columns are counted from 0 as the tables hold them: row 1 of Signals is the time
row, signals start in row 2, states in column 3.

Exit status: 0 done (check: nothing found); 1 an error, or check found problems;
2 bad usage, or check could not read a file. With several inputs, the worst of them.

Messages that the program shows in a box while drawing go to standard error, one line
each. Errors name the file and print the program's own message:
  pulsedex-cli: spi.dtx: Invalid numeric input.
)";

// These three are not in the commands' own lists. Run adds the first two to every command's
// options, and the third where output_extension is not null.
constexpr OptionSpec kHelpOption{"--help", "-h", false};
constexpr OptionSpec kQuietOption{"--quiet", "-q", false};
constexpr OptionSpec kOutputDirOption{"--output-dir", "-o", true};

// Each line of `text` after `indent`.
std::string Indented(std::string_view text, std::string_view indent) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    // Without a final newline find gives npos, and min turns that into the end of the text.
    // `start` then becomes size + 1, which ends the loop.
    const size_t end = std::min(text.find('\n', start), text.size());
    // An empty line gets no indent, so the help has no trailing blanks.
    if (end > start) out.append(indent).append(text.substr(start, end - start));
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string CommandHelp(const Command& c) {
  std::string help;
  for (size_t i = 0; i < c.forms.size(); ++i) {
    // Both openings are seven characters wide, so the command names of several forms line up under
    // each other.
    help += std::string(i == 0 ? "Usage: " : "       ") + std::string(kProgram) + " " + c.name +
            " [OPTIONS] " + c.forms[i] + "\n";
  }
  help += "\n" + c.text + "\nOptions:\n" + Indented(c.options_text, "  ");
  // A null output_extension means that -o is not accepted, so the help leaves it out just as Run
  // leaves it out of the known options.
  if (c.output_extension != nullptr) help += Indented(kOutputDirText, "  ");
  help += Indented(kCommonOptionsText, "  ");
  return help + "\n" + kFooterText;
}

// Puts the texts of all commands into one page. The options that commands share are printed once
// at the end instead of under each command.
std::string UsageText(std::span<const Command> commands) {
  std::string help = "Usage: " + std::string(kProgram) + " COMMAND [OPTIONS] ARGS...\n\n" +
                     kIntroduction + "\nCommands:\n";
  for (const Command& c : commands) {
    for (const char* form : c.forms) help += "  " + std::string(c.name) + " " + form + "\n";
    help += Indented(c.text, "      ");
    help += Indented(c.options_text, "      ");
  }
  help += "  help [COMMAND]\n      This text, or one command's.\n";
  help +=
      "  --version\n      The version.\n\nOptions of every command (-o of those that write "
      "files):\n";
  help += Indented(kOutputDirText, "  ");
  help += Indented(kCommonOptionsText, "  ");
  help += "\n";
  return help + kFooterText;
}

// ---------------------------------------------------------------------------------------------
// Reading, writing and reporting

// An error about another file than the job's input: its output.
class FileFailure : public std::runtime_error {
 public:
  // Carries the file to blame along with the message. RunJobs reports it under this name; other
  // exceptions are reported under the job's input.
  FileFailure(std::string file, const std::string& message)
      : std::runtime_error(message), file_(std::move(file)) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

// Standard output as a file to write to, with the messages of a file.
class StandardOutput : public FileOutput {
 public:
  // Keeps a reference, so the stream must outlive this object.
  explicit StandardOutput(std::ostream& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check();
  }
  // Has to be called after the last Write: a buffered stream can accept the bytes and fail only
  // when they are really sent, as on a full disk.
  void Flush() {
    out_.flush();
    Check();
  }

 private:
  void Check() {
    // A stream tells that it failed but not why, so the general I/O error code stands in for the
    // cause.
    if (!out_) throw FileWriteError(FileWriteError::Stage::kWrite, EIO, kStandardStream);
  }
  std::ostream& out_;
};

// "Out of system resources" alone leaves the user guessing what to change.
std::string ResourceMessage(const ResourceError& e, int32_t zoom) {
  std::string text = MessageWithFullStop(e.what());
  // Without a known size there is nothing to compare with the limits, and the plain message is all
  // there is.
  if (e.width() <= 0 || e.height() <= 0) return text;
  // Zoomed pictures have limits of their own. The test is the same for the side and the pixel
  // count, so the two numbers quoted belong together.
  const int64_t side = zoom > 1 ? render::kMaxZoomedSide : render::RasterCanvas::kMaxSide;
  const int64_t pixels = zoom > 1 ? render::kMaxZoomedPixels : render::RasterCanvas::kMaxPixels;
  return text + " The picture needs " + IntToStr(e.width()) + " x " + IntToStr(e.height()) +
         " pixels; the limit is " + IntToStr(side) + " a side and " + IntToStr(pixels) +
         " in all. Try a lower Scale" + (zoom > 1 ? " or --zoom" : "") +
         ", or SVG, which has no such limit.";
}

// The state one command line runs in: the console, the progress bar, the job at hand.
class Session {
 public:
  // The console is held by reference and must outlive the session. The bar needs both a terminal
  // on standard error and no --quiet; lines printed by Say and Show do not depend on either.
  Session(const Console& console, bool quiet)
      : console_(console),
        progress_(console.err, console.err_is_terminal && !quiet, console.progress_delay) {}

  const Console& console() const { return console_; }

  // Must come before the job's Stage and Note calls, which take their names from here. For the
  // second of three inputs the subject starts with "[2/3] "; a single input has no counter.
  void StartJob(size_t index, size_t count, const std::string& input) {
    subject_ =
        count > 1 ? "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] " : "";
    subject_ += ShortName(input);
    several_ = count > 1;
    input_ = input;
  }
  void Stage(std::string_view what) { progress_.Stage(subject_ + ": " + std::string(what)); }
  // Passes on the share of the current stage, as `done` out of `total`.
  void Advance(int64_t done, int64_t total) { progress_.Advance(done, total); }

  // Notes and messages of the work, one line each on standard error.
  void Say(std::string_view line) { progress_.Print(console_.err, std::string(line) + "\n"); }
  // A note of the work on the input at hand, which names it when there are several.
  void Note(std::string_view note) {
    // With several inputs a note reads "pulsedex-cli: a.dtx: note"; with one, it is the bare note,
    // since there is no doubt whose it is.
    Say(several_ ? std::string(kProgram) + ": " + input_ + ": " + std::string(note)
                 : std::string(note));
  }
  // Results on standard output.
  void Show(std::string_view text) { progress_.Print(console_.out, text); }
  // The form of error lines that the help promises: program, file, message with its full stop. It
  // names the file even when there is just one.
  void Report(const std::string& file, const std::string& message) {
    Say(std::string(kProgram) + ": " + file + ": " + MessageWithFullStop(message));
  }

  // Takes the whole input into memory. import-vcd does not use this, but reads its stream
  // directly.
  std::string ReadInput(const std::string& name) {
    return name == kStandardStream ? ReadWholeStream(console_.in) : ReadWholeFile(name);
  }

  // The diagram as "Загрузить данные" leaves it in a fresh window.
  struct Diagram {
    Parameters parameters;
    DiagramTables tables;
  };
  Diagram Load(const std::string& name) {
    Stage("reading");
    Diagram diagram;
    // The tables are reset first and the file's data applied over them; the other way round the
    // reset would come after the loaded data.
    ResetTables(diagram.tables);
    ApplyLoadedData(ReadDataFile(ReadInput(name)), diagram.parameters, diagram.tables);
    return diagram;
  }

  // For output that is already complete in memory. It still goes through WriteStream, so its
  // failures are reported in the same way.
  void WriteBytes(const std::string& name, const std::string& bytes) {
    Stage("writing");
    WriteStream(name, [&bytes](FileOutput& out) { out.Write(bytes); });
  }

  // What `produce` writes goes to the file or standard output as it comes. A failure of the
  // output is the output's; anything else that `produce` throws (the drawing's errors) is passed
  // on as it is.
  void WriteStream(const std::string& name, const std::function<void(FileOutput&)>& produce) {
    // Holds what `produce` itself threw. The catch blocks below see one exception and could not
    // otherwise tell a drawing error from a failure of the file.
    std::exception_ptr produced;
    const auto guarded = [&](FileOutput& out) {
      try {
        produce(out);
      } catch (const FileWriteError&) {
        // A write failure that surfaces inside `produce` is the output's, so it is not recorded as
        // an error of the drawing.
        throw;
      } catch (...) {
        produced = std::current_exception();
        // Thrown on after being recorded, so that the writing function learns of the failure and
        // does not finish the file as if it were complete.
        throw;
      }
    };
    try {
      if (name != kStandardStream) return WriteStreamFile(name, guarded);
      StandardOutput out(console_.out);
      guarded(out);
      // Part of the guarded block: a failure found by this flush is reported like one found while
      // writing.
      out.Flush();
    } catch (const FileWriteError& e) {
      throw FileFailure(name, StreamWriteMessage(e, name));
    } catch (const std::exception& e) {
      // The original exception goes on with its own type. PrepareRender depends on this to catch
      // ResourceError and add the sizes to its message.
      if (produced) std::rethrow_exception(produced);
      // Nothing came from `produce`, so the output is at fault, and the error is filed under its
      // name rather than the input's.
      throw FileFailure(name, e.what());
    }
  }

  void WriteDiagram(const std::string& name, const Parameters& parameters,
                    const DiagramTables& tables) {
    // The bytes are built as an argument, before WriteBytes starts, so a diagram that cannot be
    // written fails with nothing sent to standard output.
    if (name == kStandardStream) return WriteBytes(name, WriteDataFile(parameters, tables));
    Stage("writing");
    try {
      SaveDataFile(name, parameters, tables);
    } catch (const DataFileError&) {
      throw;  // the diagram cannot be written, wherever it goes: the input's fault
    } catch (const std::exception& e) {
      // Other errors of saving concern the file being written, and RunJobs names that file instead
      // of the input.
      throw FileFailure(name, e.what());
    }
  }

 private:
  const Console& console_;
  Progress progress_;
  std::string subject_;  // the input at hand, as the progress bar names it
  std::string input_;
  bool several_ = false;
};

// Segment messages of the drawing, one line each.
class SessionSink : public MessageSink {
 public:
  // Lets the drawing code report through the session without knowing it. The sink keeps a
  // reference and is made anew for each render job.
  explicit SessionSink(Session& session) : session_(session) {}
  void ShowMessage(const std::string& text) override { session_.Note(text); }

 private:
  Session& session_;
};

void Notes(Session& session, const std::vector<std::string>& notes) {
  for (const auto& note : notes) session.Note(note);
}

int32_t WholeNumberOption(const Arguments& a, const std::string& name, int32_t fallback,
                          int32_t low, int32_t high) {
  // The fallback is returned as given, without a range check, so the caller must pass a usable
  // one.
  if (!a.Has(name)) return fallback;
  const auto value = TryStrToInt(a.Get(name, ""));
  // Text that is no number and a number out of range get the same message. Both limits are allowed
  // values.
  if (!value || *value < low || *value > high) {
    throw UsageError(name + " takes a whole number from " + IntToStr(low) + " to " +
                     IntToStr(high));
  }
  return *value;
}

// ---------------------------------------------------------------------------------------------
// The commands

Plan PrepareRender(const Arguments& a, const std::vector<Job>& jobs) {
  const std::string format_option = a.Get("--format", "");
  for (const Job& job : jobs) {
    // ToolFormatFor is asked with either a format's name or a whole output name, so one lookup
    // serves both; --format wins when both are there.
    const std::string& name = format_option.empty() ? job.output : format_option;
    if (name == kStandardStream) throw UsageError("writing to standard output needs --format");
    // Checked for every job before any work starts. The runner below repeats the lookup and
    // dereferences the result without a test, so this check must cover the same names.
    if (render::ToolFormatFor(name) == nullptr) {
      throw UsageError("unknown picture format '" + name + "'");
    }
  }
  // The margin is read only together with --fit, so without this check a lone --margin would be
  // dropped silently.
  if (a.Has("--margin") && !a.Has("--fit")) throw UsageError("--margin goes with --fit");
  render::RenderOptions options;
  options.decimal_separator = a.Get("--decimal-separator", render::SystemDecimalSeparator());
  options.zoom = WholeNumberOption(a, "--zoom", 1, 1, 64);
  // The margin is assigned just for --fit; otherwise the field keeps the default of RenderOptions.
  // An explicit 0 is allowed and differs from leaving the option out, which gives 8.
  if (a.Has("--fit")) options.fit_margin = WholeNumberOption(a, "--margin", 8, 0, 1000);
  if (a.Has("--png-compression")) {
    const std::string compression = a.Get("--png-compression", "");
    if (compression == "fast") {
      options.png_compression = render::PngCompression::kFast;
    } else if (compression == "small") {
      options.png_compression = render::PngCompression::kSmall;
    } else {
      throw UsageError("--png-compression takes fast or small, not '" + compression + "'");
    }
  }
  // The format name and the options are captured by value because this function's locals are gone
  // when the runner is called.
  return {[format_option, options](Session& session, const Job& job) {
    const render::OutputFormat& format = *render::ToolFormatFor(
        format_option.empty() ? std::string_view(job.output) : format_option);
    const auto diagram = session.Load(job.input);
    session.Stage("drawing");
    // A copy for this job: its progress callback refers to the session and the local `format`, so
    // it must not live on in the shared options.
    render::RenderOptions drawing = options;
    drawing.progress = [&](int32_t done, int32_t total) {
      session.Advance(done, total);
      // The rest is the encoding, which reports no share.
      if (done == total) session.Stage("encoding " + std::string(format.label));
    };
    SessionSink sink(session);
    try {
      session.WriteStream(job.output, [&](FileOutput& out) {
        render::WritePicture(diagram.parameters, diagram.tables, format, drawing, sink, out);
      });
    } catch (const ResourceError& e) {
      // Caught here because the zoom is known here: the message can then quote the limit that
      // applies and suggest a lower --zoom. The input is blamed, since it is the diagram that is
      // too large.
      throw FileFailure(job.input, ResourceMessage(e, options.zoom));
    }
    return kOk;
  }};
}

// The normalising is a side effect of loading and saving, so there are no options to check and no
// step in between.
Plan PrepareConvert(const Arguments&, const std::vector<Job>&) {
  return {[](Session& session, const Job& job) {
    const auto diagram = session.Load(job.input);
    session.WriteDiagram(job.output, diagram.parameters, diagram.tables);
    return kOk;
  }};
}

// A finding together with its input, since the JSON output puts the findings of all inputs into
// one array.
struct JobFinding {
  std::string file;
  Finding finding;
};

std::string FindingsAsJson(const std::vector<JobFinding>& findings) {
  using interop::JsonValue;
  JsonValue list = JsonValue::Array();
  // The names bind to the members of JobFinding in their declared order; reordering that struct
  // would swap them.
  for (const auto& [file, f] : findings) {
    JsonValue item = JsonValue::Object();
    item.Set("file", JsonValue::String(file));
    item.Set("table", JsonValue::String(f.table));
    // A parameter has no cell; its message names it.
    item.Set("row", f.row < 0 ? JsonValue() : JsonValue::Number(f.row));
    // Tests the row, not the column, so that both are null together or both are numbers.
    item.Set("column", f.row < 0 ? JsonValue() : JsonValue::Number(f.column));
    item.Set("code", JsonValue::String(f.code));
    item.Set("message", JsonValue::String(f.message));
    list.Append(std::move(item));
  }
  return interop::WriteJson(list, 1);
}

Plan PrepareCheck(const Arguments& a, const std::vector<Job>&) {
  const std::string format = a.Get("--format", "text");
  if (format != "text" && format != "json") {
    throw UsageError("--format takes text or json, not '" + format + "'");
  }
  const std::string separator = a.Get("--decimal-separator", render::SystemDecimalSeparator());
  // Shared by the two functions of the plan: `run` adds to the list for each input and `finish`
  // prints it. Both hold the pointer, so the list lives as long as either function.
  auto collected = std::make_shared<std::vector<JobFinding>>();
  Plan plan;
  // Text findings are shown as soon as an input is checked; JSON ones are held back, because the
  // array can be closed only after the last input.
  plan.run = [format, separator, collected](Session& session, const Job& job) {
    const auto diagram = session.Load(job.input);
    session.Stage("checking");
    // Values are measured in the fonts the pictures are drawn with.
    render::RasterCanvas measure;
    const auto findings = CheckDiagram(diagram.parameters, diagram.tables, separator, &measure);
    for (const auto& f : findings) {
      if (format == "json") {
        collected->push_back({job.input, f});
      } else {
        session.Show(job.input + ": " + FormatFinding(f) + "\n");
      }
    }
    // Findings give kFailed, while an input that cannot be read gives this command's failure
    // status, kUsage. With both in one run the higher one, kUsage, is returned.
    return findings.empty() ? kOk : kFailed;
  };
  if (format == "json") {
    // Runs once after all inputs, also when some failed or nothing was found, so the reader of the
    // JSON gets one array in each of these cases.
    plan.finish = [collected](Session& session) { session.Show(FindingsAsJson(*collected)); };
  }
  return plan;
}

// What both importers take from the command line. Texts are measured in the pictures' fonts, so
// that the Scale chosen fits the values and the names shortened fit, as render draws them; the
// picture may be as large as render can make it.
void ReadImportOptions(const Arguments& a, interop::ImportOptions& options) {
  options.decimal_separator = render::SystemDecimalSeparator();
  options.value_labels = true;
  options.full_names = a.Has("--full-names");
  options.max_picture_width = render::RasterCanvas::kMaxSide;
  options.max_picture_pixels = render::RasterCanvas::kMaxPixels;
}

// Turns the words of the command line into import options. The importer's notes and diagram then
// go the same way as those of import-wavejson.
Plan PrepareImportVcd(const Arguments& a, const std::vector<Job>&) {
  interop::VcdImportOptions options;
  ReadImportOptions(a, options);
  options.keep_leading_zeros = a.Has("--keep-zeros");
  const std::string list = a.Get("--signals", "");
  for (size_t start = 0; start < list.size();) {
    // The last name has no comma after it, so min makes the end of the list its end.
    const size_t comma = std::min(list.find(',', start), list.size());
    // Empty pieces are skipped: "clk,,rst," gives clk and rst. With no names the list stays empty,
    // which the help gives as every variable.
    if (comma > start) options.signals.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  // The times and the divisor go to the importer as text, so a value it cannot use fails as an
  // error of the job, not as a usage error. Left out, they are empty.
  options.from = a.Get("--from", "");
  options.to = a.Get("--to", "");
  options.divisor = a.Get("--divisor", "");
  const std::string radix = a.Get("--radix", "hex");
  if (radix == "hex") {
    options.radix = interop::Radix::kHex;
  } else if (radix == "bin") {
    options.radix = interop::Radix::kBinary;
  } else if (radix == "dec") {
    options.radix = interop::Radix::kDecimal;
  } else {
    throw UsageError("--radix takes hex, bin or dec, not '" + radix + "'");
  }
  return {[options](Session& session, const Job& job) {
    session.Stage("reading");
    // A dump is read as it goes: it may be larger than memory.
    std::unique_ptr<std::istream> file;
    if (job.input != kStandardStream) file = OpenFileStream(job.input);
    // Refers to the opened file or to the console's input; `file` must therefore stay alive until
    // the import is done.
    std::istream& in = file ? *file : session.console().in;
    interop::VcdImportOptions measured = options;
    render::RasterCanvas measure;
    // Points at a canvas local to this job, which is why the options are copied first: a pointer
    // kept in the captured options would dangle after the job.
    measured.measure = &measure;
    const auto result = interop::ImportVcd(in, measured);
    Notes(session, result.notes);
    session.WriteDiagram(job.output, result.parameters, result.tables);
    return kOk;
  }};
}

// An export: each diagram loaded, written in the text format `name` of the table of formats with
// the options of the format that the command line gives, and the export's notes printed.
Plan TextExportPlan(std::string_view name, const Arguments& a) {
  // Finds the format by name and uses it without a null test, so `name` must be a registered
  // format that has a text part. Run registers the text formats before a command is prepared.
  const render::OutputFormat* format = render::FindFormat(name);
  TextOptions options;
  for (const TextOption& option : format->text->options) {
    // The option names come from the format itself. The command's row in Commands() must list the
    // same names with "--" in front, or the parser refuses them before they get here.
    const std::string flag = "--" + std::string(option.name);
    // An option not given stays out of the map, so the export can tell it from one given; a plain
    // flag is present with an empty value.
    if (a.Has(flag)) options[std::string(option.name)] = option.takes_value ? a.Get(flag, "") : "";
  }
  return {[format, options](Session& session, const Job& job) {
    const auto diagram = session.Load(job.input);
    const TextExport exported = format->text->write(diagram.parameters, diagram.tables, options);
    Notes(session, exported.notes);
    // The text is complete before the output is opened, so an export that throws leaves the output
    // untouched.
    session.WriteBytes(job.output, exported.text);
    return kOk;
  }};
}

Plan PrepareExportWaveJson(const Arguments& a, const std::vector<Job>&) {
  return TextExportPlan("wavejson", a);
}

// Differs from import-vcd in taking the whole input as one text instead of reading it as a stream.
Plan PrepareImportWaveJson(const Arguments& a, const std::vector<Job>&) {
  interop::ImportOptions options;
  ReadImportOptions(a, options);
  return {[options](Session& session, const Job& job) {
    session.Stage("reading");
    interop::ImportOptions measured = options;
    render::RasterCanvas measure;
    // As in import-vcd, the canvas belongs to this job and the pointer to it goes into the job's
    // own copy of the options.
    measured.measure = &measure;
    const auto imported = interop::ImportWaveJson(session.ReadInput(job.input), measured);
    Notes(session, imported.notes);
    session.WriteDiagram(job.output, imported.parameters, imported.tables);
    return kOk;
  }};
}

Plan PrepareExportVcd(const Arguments& a, const std::vector<Job>&) {
  return TextExportPlan("vcd", a);
}

Plan PrepareExportTikz(const Arguments& a, const std::vector<Job>&) {
  return TextExportPlan("tikz", a);
}

// A byte or address as people write them: 0xA5, or decimal.
int32_t NumberOption(const Arguments& a, const std::string& name, int32_t fallback) {
  if (!a.Has(name)) return fallback;
  const std::string text = a.Get(name, "");
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  // The prefix is cut off and the base chosen here: "0xA5" becomes "A5" read in base 16, while
  // "165" is read in base 10. Both give 165.
  const std::string digits = hex ? text.substr(2) : text;
  size_t used = 0;
  long value = -1;
  try {
    value = std::stol(digits, &used, hex ? 16 : 10);
  } catch (const std::exception&) {
    // stol throws for text without digits and for a number too large for a long. Both then fail
    // the test below, since `value` is still -1.
    used = 0;
  }
  // `used` catches what stol leaves unread: "12ab" gives 12 with two of four characters used. "0x"
  // alone has no digits. The upper bound keeps the cast to int32_t exact.
  if (digits.empty() || used != digits.size() || value < 0 || value > 0xFFFF) {
    throw UsageError(name + " takes a number such as 0xA5 or 165, not '" + text + "'");
  }
  return static_cast<int32_t>(value);
}

// Joins the names with commas, for the help of `new` and for its error message, so both follow the
// importer's own list of templates.
std::string TemplateList() {
  std::string list;
  for (std::string_view name : interop::TemplateNames()) {
    list += (list.empty() ? "" : ", ") + std::string(name);
  }
  return list;
}

Plan PrepareNew(const Arguments& a, const std::vector<Job>&) {
  if (!a.Has("--template")) throw UsageError("new needs --template NAME (" + TemplateList() + ")");
  const std::string name = a.Get("--template", "");
  interop::TemplateOptions options;
  // The defaults come from TemplateOptions, so an option left out changes nothing. The mode has
  // its exact range checked here; NumberOption checks the others against a common limit.
  options.spi_mode = WholeNumberOption(a, "--mode", options.spi_mode, 0, 3);
  options.byte = NumberOption(a, "--byte", options.byte);
  options.reply = NumberOption(a, "--reply", options.reply);
  options.address = NumberOption(a, "--address", options.address);
  options.read = a.Has("--read");
  // Refused before anything is written: a bad name or value is a usage error.
  Session::Diagram diagram;
  // A trial run whose diagram is thrown away. It lets MakeTemplate judge the name and the values
  // while the error can still end the run with kUsage.
  try {
    interop::MakeTemplate(name, options, diagram.parameters, diagram.tables);
  } catch (const interop::TemplateError& e) {
    throw UsageError(e.what());
  }
  return {[options, name](Session& session, const Job& job) {
    Session::Diagram made;
    interop::MakeTemplate(name, options, made.parameters, made.tables);
    // The job's input is the name of the file to write, "-" when none was given; see Jobs.
    session.WriteDiagram(job.input, made.parameters, made.tables);
    return kOk;
  }};
}

// The formats the render command writes, one line each, as the table of formats describes them.
std::string RenderFormatLines() {
  std::string lines;
  for (const render::OutputFormat& format : render::OutputFormats()) {
    // A format without a tool text is not one that `render` offers, so it stays out of the help;
    // RenderFormatNames applies the same test.
    if (format.tool_text.empty()) continue;
    lines += "  ." + std::string(format.name) + "  " + std::string(format.tool_text) + "\n";
  }
  return lines;
}

// "bmp, png, svg or pdf".
std::string RenderFormatNames() {
  std::vector<std::string_view> names;
  for (const render::OutputFormat& format : render::OutputFormats()) {
    if (!format.tool_text.empty()) names.push_back(format.name);
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // With four names the separators are ", ", ", " and " or ". A single name gets none.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// Built at the first call and kept for the whole run, so pointers to its rows stay valid. The
// lists of formats and templates are put into the help texts at that moment. The rows stand in the
// order in which the help shows them.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"render",
       {"IN.dtx OUT", "IN.dtx... -o DIR --format FMT"},
       R"(Draw the diagram as the program's first build draws it and write it as a
picture. The format follows OUT's extension:
)" + RenderFormatLines() +
           R"(OUT "-" writes to standard output and needs --format.
)",
       R"(--zoom N                raster formats: N times the pixels (drawn from the
                        vector form, so lines and text stay sharp)
--format FMT            )" +
           RenderFormatNames() + R"(, whatever OUT is called
--fit                   the picture is the drawing's bounding box and a margin
                        instead of the program's whole surface
--margin N              with --fit: the margin in pixels (default 8)
--png-compression C     fast: larger PNG files, sooner; small: a few per cent
                        smaller in five to ten times the time (default: a
                        balance measured on large diagrams)
--decimal-separator C   the separator Scale is read with (default: the
                        locale's, as in the program)
)",
       {{"--zoom", nullptr, true},
        {"--format", nullptr, true},
        {"--fit", nullptr, false},
        {"--margin", nullptr, true},
        {"--png-compression", nullptr, true},
        {"--decimal-separator", nullptr, true}},
       "",
       kFailed,
       PrepareRender},
      {"convert",
       {"IN.dtx OUT.dtx", "IN.dtx... -o DIR"},
       R"(Load and save again, normalising as saving does (plain decimal times, one
character per type).
)",
       "",
       {},
       "dtx",
       kFailed,
       PrepareConvert},
      {"check",
       {"IN.dtx..."},
       R"(Report, one line each with table, row and column, what would make the
drawing wrong or noisy: bad or decreasing times, states that draw nothing,
values in single signals, bus values too wide for their boxes at the
current Scale, names too wide for the room left of the time axis,
missing or duplicate signal names, times outside the drawing, a tick
step that draws no ticks.
)",
       R"(--format FMT            text (default), or json: one array of objects with
                        file, table, row, column, code and message
--decimal-separator C   as for render
)",
       {{"--format", nullptr, true}, {"--decimal-separator", nullptr, true}},
       nullptr,
       kUsage,
       PrepareCheck},
      {"import-vcd",
       {"IN.vcd OUT.dtx", "IN.vcd... -o DIR"},
       R"(Turn a simulator's value change dump into a diagram: one time column per
change, single signals for 1-bit variables (0 1 X Z), buses for vectors,
each value written in its box (all bits x or z: X or Z). The Scale is
chosen so that the values fit their boxes; names too wide for the room
left of the time axis are shortened.
)",
       R"(--signals LIST          comma-separated hierarchical names or globs
                        (tb.dut.*, clk); default: every variable
--from T, --to T        the window, in dump units or with a unit (10ns)
--divisor D             dump units per diagram time unit (or 1ns, ...);
                        default: the largest power of ten that all times
                        share (values of a bus stay 10 units long, or the
                        times are multiplied by 10 for that), and at least
                        what brings them within the diagram's 2147483647
                        (a note says which)
--radix R               how vector values are written: hex (default, "A5"),
                        bin ("10100101") or dec ("165"); x and z bits show
                        as x and z
--keep-zeros            write vectors with all their digits ("002A", not "2A")
--full-names            keep names whole, even where the picture cuts them
)",
       {{"--signals", nullptr, true},
        {"--from", nullptr, true},
        {"--to", nullptr, true},
        {"--divisor", nullptr, true},
        {"--radix", nullptr, true},
        {"--keep-zeros", nullptr, false},
        {"--full-names", nullptr, false}},
       "dtx",
       kFailed,
       PrepareImportVcd},
      {"new",
       {"--template NAME [OUT.dtx]"},
       R"(Write a diagram of a common interface to start from: )" + TemplateList() +
           R"(.
OUT.dtx is the file written (standard output without it).
)",
       R"(--template NAME         the interface
--byte B                the byte sent (0xA5 or 165; default 0xA5): SPI's MOSI,
                        I2C's data byte, UART's frame, the SRAM's and the
                        valid/ready data
--mode M                spi: the mode, 0 to 3 (CPOL and CPHA; default 0)
--reply B               spi: the byte on MISO (default 0x3C)
--address A             i2c: the 7-bit address (default 0x50); sram-read: the
                        address
--read                  i2c: a read (R/W high) instead of a write
)",
       {{"--template", nullptr, true},
        {"--byte", nullptr, true},
        {"--mode", nullptr, true},
        {"--reply", nullptr, true},
        {"--address", nullptr, true},
        {"--read", nullptr, false}},
       nullptr,
       kFailed,
       PrepareNew},
      {"export-tikz",
       {"IN.dtx [OUT.tex]", "IN.dtx... -o DIR"},
       R"(Write the diagram for LaTeX as a tikztimingtable of the tikz-timing
package: names, levels, slopes, bus values, S boxes, annotations as arrows
with their labels, comments as text. Without OUT the text goes to standard
output.
)",
       R"(--standalone            a whole document (standalone class, T2A fonts and
                        babel for Cyrillic) for pdflatex, not the environment
                        alone
)",
       {{"--standalone", nullptr, false}},
       "tex",
       kFailed,
       PrepareExportTikz},
      {"export-wavejson",
       {"IN.dtx OUT.json", "IN.dtx... -o DIR"},
       R"(Write the diagram as WaveJSON (time columns must be evenly spaced); what
the format cannot carry is listed on standard error.
)",
       "",
       {},
       "json",
       kFailed,
       PrepareExportWaveJson},
      {"export-vcd",
       {"IN.dtx [OUT.vcd]", "IN.dtx... -o DIR"},
       R"(Write the diagram as a value change dump for waveform viewers: one
variable per signal, single signals as 1-bit wires (X and Z as x and z),
buses of hexadecimal values as vectors, other buses as strings. The state
before a row's first entry (U) and letters that draw nothing are x; an S
box is x, with a note. Without OUT the dump goes to standard output.
)",
       R"(--timescale T           what one time unit of the table is: 1, 10 or 100
                        and s, ms, us, ns, ps or fs (default 1ns)
)",
       {{"--timescale", nullptr, true}},
       "vcd",
       kFailed,
       PrepareExportVcd},
      {"import-wavejson",
       {"IN.json OUT.dtx", "IN.json... -o DIR"},
       R"(Read WaveJSON (lanes, groups, wave characters, data, period, phase,
node/edge, head/foot) into a diagram; the data labels become the bus
values' texts. The Scale is chosen so that the values fit their boxes;
names too wide for the room left of the time axis are shortened.
)",
       R"(--full-names            keep names whole, even where the picture cuts them
)",
       {{"--full-names", nullptr, false}},
       "dtx",
       kFailed,
       PrepareImportWaveJson},
  };
  return commands;
}

// Matches the whole name, with no abbreviations. The pointer is into the static table, and null
// means there is no such command; both callers check for it.
const Command* FindCommand(std::string_view name) {
  for (const Command& c : Commands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// "render needs IN.dtx and OUT".
std::string NeedsText(const Command& c) {
  std::string form = c.forms.front();
  // Replaces the first blank alone: "IN.dtx OUT" becomes "IN.dtx and OUT". A form without a blank,
  // such as that of `check`, is used unchanged.
  if (const size_t blank = form.find(' '); blank != std::string::npos) {
    form.replace(blank, 1, " and ");
  }
  return std::string(c.name) + " needs " + form;
}

// Turns the positional words into jobs, in one of three ways: inputs without outputs, inputs with
// a folder, or one input and one output. It touches no file, so each mistake found here is still a
// usage error. The list returned is never empty.
std::vector<Job> Jobs(const Command& c, const Arguments& a) {
  std::vector<Job> jobs;
  // "IN [OUT]": without OUT the output is standard output.
  const bool output_optional = std::string_view(c.forms.front()).find('[') != std::string::npos;
  if (c.output_extension == nullptr) {
    // A command that reads no file names its output alone ("new").
    if (a.positional.empty() && output_optional) return {{kStandardStream, ""}};
    if (a.positional.empty()) throw UsageError(NeedsText(c));
    // Each word becomes a job of its own with no output name.
    for (const auto& input : a.positional) jobs.push_back({input, ""});
  } else if (a.Has("--output-dir")) {
    const std::filesystem::path folder = a.Get("--output-dir", "");
    // "-" means a standard stream elsewhere, so it is refused here instead of becoming a folder of
    // that name.
    if (folder.empty() || folder == kStandardStream) {
      throw UsageError("--output-dir takes a folder");
    }
    std::string extension = c.output_extension;
    // An empty extension marks a command whose output type depends on --format, which is `render`.
    if (extension.empty()) {
      extension = a.Get("--format", "");
      if (extension.empty()) throw UsageError("--output-dir needs --format");
      // The format's own name becomes the extension, however the user wrote it. An unknown format
      // is left as it is; PrepareRender, which runs next, refuses it.
      if (const render::OutputFormat* format = render::ToolFormatFor(extension)) {
        extension = format->name;
      }
    }
    if (a.positional.empty()) throw UsageError(std::string(c.name) + " needs an input");
    for (const auto& input : a.positional) {
      if (input == kStandardStream) {
        throw UsageError("standard input has no name to give its output in " + folder.string());
      }
      // The stem drops the folder and the last extension: dump.v2.vcd written to `out` as dtx
      // becomes out/dump.v2.dtx.
      const auto output = (folder / std::filesystem::path(input).stem()).string() + "." + extension;
      // The second would silently replace what the first wrote.
      for (const Job& earlier : jobs) {
        // a/spi.dtx and b/spi.dtx have the same stem and so the same output name. The names are
        // compared as text, before anything is written.
        if (earlier.output == output) {
          throw UsageError(earlier.input + " and " + input + " would both be written to " + output);
        }
      }
      jobs.push_back({input, output});
    }
  } else {
    if (output_optional && a.positional.size() == 1) {
      // One word for a command with an optional output: it is the input, and the result goes to
      // standard output.
      jobs.push_back({a.positional[0], kStandardStream});
    } else if (a.positional.size() != 2) {
      throw UsageError(NeedsText(c));
    } else {
      jobs.push_back({a.positional[0], a.positional[1]});
    }
  }
  const auto reads_standard_input = [](const Job& job) { return job.input == kStandardStream; };
  // The first job would use up the stream and leave the second an empty input.
  if (std::count_if(jobs.begin(), jobs.end(), reads_standard_input) > 1) {
    throw UsageError("standard input can be read only once");
  }
  return jobs;
}

int RunJobs(const Command& c, const Arguments& a, const Console& console) {
  const std::vector<Job> jobs = Jobs(c, a);
  // Prepared before the folder is made and the session begins, so a bad option leaves nothing
  // behind on the disk.
  const Plan plan = c.prepare(a, jobs);
  if (a.Has("--output-dir")) {
    // A folder that cannot be made shows as each output's own error.
    std::error_code ignored;
    // The overload with an error code does not throw for a file system error, so the jobs still
    // run. An existing folder is no error.
    std::filesystem::create_directories(a.Get("--output-dir", ""), ignored);
  }
  Session session(console, a.Has("--quiet"));
  int status = kOk;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    session.StartJob(i, jobs.size(), job.input);
    // Set to the failure first, so each catch below has only to report. A runner that returns
    // replaces it.
    int job_status = c.failure_status;
    try {
      job_status = plan.run(session, job);
    } catch (const FileFailure& e) {
      session.Report(e.file(), e.what());
    } catch (const std::bad_alloc&) {
      // The message is that of a default ResourceError, so running out of memory reads like the
      // program's other resource errors.
      session.Report(job.input, ResourceError().what());
    } catch (const std::exception& e) {
      session.Report(job.input, e.what());
    }
    // The codes rise with severity, 0, 1, 2, so the maximum is the worst job's status and a later
    // success cannot hide a failure.
    status = std::max(status, job_status);
  }
  if (plan.finish) plan.finish(session);
  return status;
}

// Writes the message and a hint, such as "Try 'pulsedex-cli help render'.", with the command's
// name left out when it is not known. Returns the status so that callers can return the call
// itself.
int UsageFailure(const Console& console, const std::string& message, const Command* command) {
  console.err << kProgram << ": " << message << "\nTry '" << kProgram << " help"
              << (command != nullptr ? std::string(" ") + command->name : "") << "'.\n";
  return kUsage;
}

}  // namespace

int Run(const std::vector<std::string>& args, const Console& console) {
  // Comes first because the commands look formats up by name, TextExportPlan among them, and the
  // help lists are built from the table of formats.
  render::RegisterTextFormats(interop::TextFormats());
  if (args.empty()) return UsageFailure(console, "no command given", nullptr);
  const std::string& word = args[0];
  if (word == "help" || word == "--help" || word == "-h") {
    // `help` alone shows the whole page; `help render` shows one command. Further words are
    // ignored.
    if (args.size() < 2) {
      console.out << UsageText(Commands());
      return kOk;
    }
    const Command* command = FindCommand(args[1]);
    if (command == nullptr)
      return UsageFailure(console, "unknown command '" + args[1] + "'", nullptr);
    console.out << CommandHelp(*command);
    return kOk;
  }
  if (word == "--version") {
    console.out << kProgram << " " << kVersion << "\n";
    return kOk;
  }
  const Command* command = FindCommand(word);
  if (command == nullptr) return UsageFailure(console, "unknown command '" + word + "'", nullptr);
  try {
    // A copy, since the common options are added to it and the table's row must stay as it is.
    std::vector<OptionSpec> known = command->options;
    known.push_back(kHelpOption);
    known.push_back(kQuietOption);
    if (command->output_extension != nullptr) known.push_back(kOutputDirOption);
    // Skips the command's own word, so the parser sees just what follows it.
    const Arguments arguments =
        ParseArguments(std::span(args).subspan(1), std::span<const OptionSpec>(known));
    // Looked at after parsing but before the jobs are made: `render --help` works without file
    // names, while an unknown option beside it is still an error.
    if (arguments.Has("--help")) {
      console.out << CommandHelp(*command);
      return kOk;
    }
    return RunJobs(*command, arguments, console);
  } catch (const UsageError& e) {
    // Covers the parsing, Jobs and the prepare functions. Errors of the work itself have been
    // handled job by job in RunJobs.
    return UsageFailure(console, e.what(), command);
  }
}

}  // namespace pulsedex::cli
