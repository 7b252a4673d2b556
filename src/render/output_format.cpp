// SPDX-License-Identifier: MIT
#include "render/output_format.h"

#include <QByteArray>
#include <QMimeData>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "render/string_output.h"

namespace pulsedex::render {
namespace {

// The first entry of the save dialog, before its patterns.
constexpr std::string_view kFirstEntry = "Все рисунки";

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast matters for bytes above 0x7F, such as UTF-8 in a path: tolower is undefined for
  // negative values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Compares exactly, so `extension` must already be lower case and without its point, as
// FileNameExtension returns it.
bool HasExtension(const OutputFormat& format, std::string_view extension) {
  return std::find(format.extensions.begin(), format.extensions.end(), extension) !=
         format.extensions.end();
}

// The clipboard's contents: the formats other than the bitmap are drawn only when a receiver
// asks, since a large diagram's document takes time and memory that a paste of the bitmap never
// needs.
class PictureMimeData : public QMimeData {
 public:
  PictureMimeData(std::shared_ptr<const BuiltDiagram> built, const QImage& surface)
      : built_(std::move(built)), surface_(surface) {
    setImageData(surface);
  }

  // Advertises the types without producing their data; retrieveData makes a document when one of
  // them is requested. The base class contributes the image set in the constructor.
  QStringList formats() const override {
    QStringList list = QMimeData::formats();
    if (!built_) return list;  // nothing drawn yet but the blank surface
    for (const OutputFormat& format : OutputFormats()) {
      if (!format.clipboard_type.empty()) list << Type(format);
    }
    return list;
  }

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override {
    for (const OutputFormat& format : OutputFormats()) {
      if (!built_ || format.clipboard_type.empty() || type != Type(format)) continue;
      // Called from the event loop when another program pastes: nothing may escape, and a
      // picture that cannot be made is no data.
      try {
        StringOutput out;
        WriteBuiltPicture(built_.get(), surface_, format, out);
        return QByteArray::fromStdString(out.Take());
      } catch (...) {
        return {};
      }
    }
    // The bitmap, and types no row claims, come from what the base class stores.
    return QMimeData::retrieveData(type, preferred);
  }

 private:
  static QString Type(const OutputFormat& format) {
    return QString::fromLatin1(format.clipboard_type.data(),
                               static_cast<qsizetype>(format.clipboard_type.size()));
  }

  // Shared ownership keeps the diagram alive for a late paste, even after the window has let go of
  // it.
  std::shared_ptr<const BuiltDiagram> built_;
  QImage surface_;
};

// Room for every row there will be, so that registering never moves one.
constexpr size_t kTableRoom = 64;

// Built on the first call, so callers need no set-up order. OutputFormat pointers handed out
// elsewhere point into this vector, so rows may be appended within its capacity but never removed
// or reordered.
std::vector<OutputFormat>& Table() {
  // Icons and metafiles are written as Windows bitmaps under their names, as the program has
  // always written them.
  static std::vector<OutputFormat> formats = [] {
    // Row order counts: the dialog lists pictures in it, and the first row with in_first_entry
    // set, here bmp, supplies the first entry's format. A raster row fills write_raster and a
    // vector row write_vector. Rows with an empty tool_text are passed over by ToolFormatFor,
    // though FindFormat still finds them.
    std::vector<OutputFormat> pictures = {
        {"bmp",
         "BMP",
         "Windows bitmap, the same bytes as \"Сохранить диаграмму\"",
         "Точечные рисунки",
         {"bmp"},
         true,
         FormatKind::kRaster,
         "",
         WriteBmp,
         nullptr},
        {"ico", "BMP", "", "Значки", {"ico"}, true, FormatKind::kRaster, "", WriteBmp, nullptr},
        {"emf",
         "BMP",
         "",
         "Расширенные метафайлы",
         {"emf"},
         true,
         FormatKind::kRaster,
         "",
         WriteBmp,
         nullptr},
        {"wmf", "BMP", "", "Метафайлы", {"wmf"}, true, FormatKind::kRaster, "", WriteBmp, nullptr},
        {"png",
         "PNG",
         "the same pixels as PNG",
         "PNG",
         {"png"},
         false,
         FormatKind::kRaster,
         "",
         WritePng,
         nullptr},
        {"svg",
         "SVG",
         "vector: the same lines, boxes and texts, text as text",
         "SVG",
         {"svg"},
         false,
         FormatKind::kVector,
         "image/svg+xml",
         nullptr,
         WriteSvg},
        {"pdf",
         "PDF",
         "vector, one page the size of the picture",
         "PDF",
         {"pdf"},
         false,
         FormatKind::kVector,
         "application/pdf",
         nullptr,
         WritePdf},
    };
    pictures.reserve(kTableRoom);
    return pictures;
  }();
  return formats;
}

bool IsPicture(const OutputFormat& format) { return format.kind != FormatKind::kText; }

}  // namespace

// The span fixes its length when taken, so one obtained before RegisterTextFormats does not show
// the rows added later.
std::span<const OutputFormat> OutputFormats() { return Table(); }

// Keeps a pointer to each TextFormat it adds, so the caller's array must live as long as the
// table. If the table fills up, the rows added before the throw stay registered.
void RegisterTextFormats(std::span<const TextFormat> formats) {
  std::vector<OutputFormat>& table = Table();
  for (const TextFormat& text : formats) {
    // Looked up afresh for each item, so a name repeated within one call is also added once.
    // FindFormat lowers only the name it is given, so text.name has to be lower case to be
    // recognised.
    if (FindFormat(text.name) != nullptr) continue;
    // Growing past the capacity would move the rows and leave earlier pointers dangling, so a full
    // table is an error instead.
    if (table.size() == table.capacity()) throw std::logic_error("the table of formats is full");
    table.push_back({text.name, text.label, "", text.entry, text.extensions, false,
                     FormatKind::kText, "", nullptr, nullptr, &text});
  }
}

const OutputFormat* FindFormat(std::string_view name) {
  const std::string key = Lower(name);
  for (const OutputFormat& format : OutputFormats()) {
    if (format.name == key) return &format;
  }
  return nullptr;
}

// Cuts off the directories first, so the point in "dir.v2/plot" is not taken for an extension.
// "a/B.PNG" gives "png", "a.tar.gz" gives "gz", and both "plot" and "plot." give an empty string.
std::string FileNameExtension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : Lower(name.substr(dot + 1));
}

const OutputFormat* ToolFormatFor(std::string_view name_or_file_name) {
  std::string key = FileNameExtension(name_or_file_name);
  // Text without any point is taken as a format name: "PNG" becomes "png", while "out/plot.SVG"
  // keeps the extension "svg". "dir.v2/plot" has a point but no extension, so its key stays empty
  // and matches no picture row.
  if (name_or_file_name.find('.') == std::string_view::npos) key = Lower(name_or_file_name);
  for (const OutputFormat& format : OutputFormats()) {
    if (IsPicture(format) && !format.tool_text.empty() &&
        (format.name == key || HasExtension(format, key))) {
      return &format;
    }
  }
  return nullptr;
}

std::vector<SaveDialogEntry> SaveDialogEntries() {
  // Entry 0 starts with a null format, which the loop uses to tell whether a row has supplied one
  // yet. It is reached by index because push_back may move the entries.
  std::vector<SaveDialogEntry> entries(1);
  entries[0].description = kFirstEntry;
  for (const OutputFormat& format : OutputFormats()) {
    if (!IsPicture(format)) continue;
    SaveDialogEntry entry{std::string(format.entry), {}, &format};
    for (std::string_view extension : format.extensions) {
      entry.patterns.push_back("*." + std::string(extension));
    }
    if (format.in_first_entry) {
      if (entries[0].format == nullptr) entries[0].format = &format;
      // Copied before `entry` is moved from below; entry 0 ends up with *.bmp, *.ico, *.emf and
      // *.wmf.
      entries[0].patterns.insert(entries[0].patterns.end(), entry.patterns.begin(),
                                 entry.patterns.end());
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// With entry 5 (PNG) chosen, "plot" and "plot." both become "plot.png", "plot.svg" is written as
// SVG, and "plot.txt" keeps its name but holds PNG, since text formats are not considered here.
SavedPicture ChooseSavedPicture(size_t entry, std::string path) {
  const std::string extension = FileNameExtension(path);
  for (const OutputFormat& format : OutputFormats()) {
    if (IsPicture(format) && !extension.empty() && HasExtension(format, extension)) {
      return {std::move(path), &format};
    }
  }
  const std::vector<SaveDialogEntry> entries = SaveDialogEntries();
  // An index past the end falls back to the last entry. The format pointer refers to the table,
  // not to the local `entries`, so it outlives this call.
  const OutputFormat* format = entries[std::min(entry, entries.size() - 1)].format;
  if (extension.empty()) {
    if (path.empty() || path.back() != '.') path += '.';
    path += format->extensions.front();
  }
  return {std::move(path), format};
}

// The caller owns the returned object until it passes it on, for example to
// QClipboard::setMimeData, which takes ownership. A null `built` offers the surface alone.
QMimeData* ClipboardPicture(std::shared_ptr<const BuiltDiagram> built, const QImage& surface) {
  return new PictureMimeData(std::move(built), surface);
}

}  // namespace pulsedex::render
