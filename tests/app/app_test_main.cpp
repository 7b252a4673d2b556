// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QApplication>

#include "app/window_font.h"

// Takes GoogleTest's flags out first, then runs all tests under one QApplication with its font
// set.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setFont(pulsedex::app::WindowFont());
  return RUN_ALL_TESTS();
}
