// SPDX-License-Identifier: MIT
// Every widget keeps the name the window's designer gave it as its objectName, so that tests and
// automation find it by that name; docs/window-names.md maps those names to the C++ members.
#pragma once

#include <QString>

namespace pulsedex::app {

// The designer numbered its labels instead of naming them.
inline QString NumberedLabelName(int number) { return QStringLiteral("Label%1").arg(number); }

}  // namespace pulsedex::app
