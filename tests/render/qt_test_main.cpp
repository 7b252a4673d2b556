// SPDX-License-Identifier: MIT
// GoogleTest main with the QGuiApplication that fonts and painting need.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
