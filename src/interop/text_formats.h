// SPDX-License-Identifier: MIT
// The text formats the exporters write, as the table of output formats lists them.
#pragma once

#include <span>

#include "core/text_format.h"

namespace pulsedex::interop {

// LaTeX (tikz-timing), VCD and WaveJSON, in the order the window's export menu shows them.
std::span<const TextFormat> TextFormats();

}  // namespace pulsedex::interop
