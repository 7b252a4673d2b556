// SPDX-License-Identifier: MIT
// The formats the program writes, in one table: the command-line tool's --format and output
// names, the save dialog's entries and the extension a saved name gets, what the clipboard offers,
// and the tool's and the window's text exports all come from it. A new picture format is a row
// here and its writer; the text formats are the exporters' (core/text_format.h), registered at
// start-up by the programs that link them.
#pragma once

#include <QImage>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file.h"
#include "core/canvas.h"
#include "core/text_format.h"
#include "render/picture.h"
#include "render/png_encoder.h"

class QMimeData;

namespace pulsedex::render {

enum class FormatKind {
  kRaster,  // encodes the surface's pixels
  kVector,  // draws the diagram again onto a document of its own
  kText,    // a text the exporter writes from the tables: never a picture
};

struct OutputFormat {
  // Lower case: what --format takes, and the extension the tool gives its outputs.
  std::string_view name;
  // How the tool's progress names it ("encoding PNG").
  std::string_view label;
  // Its line in the render command's help; empty when the tool does not write this format.
  std::string_view tool_text;
  // The save dialog's entry for it, before the patterns.
  std::string_view entry;
  // Lower case, without the point; the first is added to a saved name that has none.
  std::vector<std::string_view> extensions;
  // One of the picture formats the program has always offered, which the dialog's first entry
  // gathers.
  bool in_first_entry;
  FormatKind kind;
  // Offered on the clipboard beside the bitmap under this MIME type; empty: not offered.
  std::string_view clipboard_type;
  void (*write_raster)(const QImage& image, PngCompression compression, FileOutput& out);
  void (*write_vector)(const PictureSource& source, const RenderOptions& options,
                       MessageSink& messages, FileOutput& out);
  // The exporter of a text format; null for a picture.
  const TextFormat* text = nullptr;
};

// Every format: the pictures in the order the save dialog lists them, then the text formats in
// the order they were registered.
std::span<const OutputFormat> OutputFormats();

// Adds each text format not yet in the table (by name). At start-up, before anything reads the
// table: the rows stay where they are, so pointers to them stay valid.
void RegisterTextFormats(std::span<const TextFormat> formats);

// The format named `name` (any case); nullptr when there is none.
const OutputFormat* FindFormat(std::string_view name);

// A format the tool writes, by its name (any case) or by a file name ending in its extension;
// nullptr when the tool writes none such.
const OutputFormat* ToolFormatFor(std::string_view name_or_file_name);

// The text after the last point of the file name in `path` (lower case); empty when it has none.
std::string FileNameExtension(std::string_view path);

// The picture save dialog's entries, in order: the first gathers the patterns of the formats the
// program has always offered and writes a Windows bitmap, then one entry per format.
struct SaveDialogEntry {
  std::string description;
  std::vector<std::string> patterns;  // "*.bmp"
  const OutputFormat* format;
};
std::vector<SaveDialogEntry> SaveDialogEntries();

// The file written for a name confirmed in the save dialog with entry `entry` (0-based) chosen,
// and its format: a name whose extension is a format's is written in that format, whatever entry
// was chosen; otherwise the entry's format is written, and a name without an extension gets the
// entry's.
struct SavedPicture {
  std::string path;
  const OutputFormat* format;
};
SavedPicture ChooseSavedPicture(size_t entry, std::string path);

// The clipboard's contents for the window's last build: the surface as a bitmap, and each
// format with a clipboard type drawn from `built` when a receiver asks for it.
QMimeData* ClipboardPicture(std::shared_ptr<const BuiltDiagram> built, const QImage& surface);

}  // namespace pulsedex::render
