// SPDX-License-Identifier: MIT
// An output that keeps what is written to it: pictures made in memory (encoded for a test or a
// benchmark, the SVG document that zoomed pictures are painted from).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/atomic_file.h"

namespace pulsedex::render {

class StringOutput : public FileOutput {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& Text() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace pulsedex::render
