// SPDX-License-Identifier: MIT
#include "core/error.h"

#include <gtest/gtest.h>

namespace pulsedex {
namespace {

// Runs a table of messages through MessageWithFullStop: the last character alone decides, and an
// empty message stays empty. A final blank, bracket, comma or dash sorts up to '.' and adds
// nothing, while '/', '?', digits and letters get a full stop.
TEST(MessageWithFullStop, AddsOneAfterTextButNotAfterPunctuationUpToFullStop) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"File not found", "File not found."},
      {"Done.", "Done."},
      {"I/O error 28", "I/O error 28."},
      {"файл слишком велик (12 байт)", "файл слишком велик (12 байт)"},
      {"Нельзя загрузить: файл слишком велик", "Нельзя загрузить: файл слишком велик."},
      {"trailing blank ", "trailing blank "},
      {"a comma,", "a comma,"},
      {"a dash -", "a dash -"},
      {"a slash /", "a slash /."},  // '/' comes after '.'
      {"Really?", "Really?."},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageWithFullStop(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace pulsedex
