// SPDX-License-Identifier: MIT
#include "core/text.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace pulsedex {
namespace {

// Pins down how text becomes a 32-bit integer, a long double or a single leading character. The
// two number tests run a table of cases through the Try functions, where an empty optional means
// the text is refused. They then check once that the throwing functions report the same kind of
// refusal as a ConvertError with an exact message. A new rule is added as a row, and its name
// appears in the trace of a failure.
struct IntCase {
  const char* name;
  const char* text;
  std::optional<int32_t> value;
};

TEST(StrToInt, FollowsTheIntegerRules) {
  // Decimal text is held to the signed range, but hex is taken as a 32-bit pattern, so $FFFFFFFF
  // is accepted as -1 and only a ninth significant digit, as in $100000000, is too wide. Blanks
  // may lead but not trail.
  const IntCase cases[] = {
      {"plain", "123", 123},
      {"leading blanks", "   42", 42},
      {"plus sign", "+7", 7},
      {"minus sign", "-7", -7},
      {"smallest", "-2147483648", INT32_MIN},
      {"largest", "2147483647", INT32_MAX},
      {"dollar hex", "$1F", 31},
      {"x hex", "x1f", 31},
      {"capital X hex", "X10", 16},
      {"0x hex", "0x10", 16},
      {"hex as 32-bit pattern", "$FFFFFFFF", -1},
      {"blanks before hex", "  $10", 16},
      {"leading zeros", "007", 7},
      {"empty", "", std::nullopt},
      {"blank only", " ", std::nullopt},
      {"trailing blank", "12 ", std::nullopt},
      {"trailing junk", "12a", std::nullopt},
      {"too large", "2147483648", std::nullopt},
      {"too small", "-2147483649", std::nullopt},
      {"hex too wide", "$100000000", std::nullopt},
      {"sign without digits", "-", std::nullopt},
      {"signed hex", "-$10", std::nullopt},
      {"hex without digits", "$", std::nullopt},
      {"decimal point", "1.5", std::nullopt},
      {"tab is not a blank", "\t5", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TryStrToInt(c.text), c.value);
  }
}

TEST(StrToInt, ErrorMessageQuotesTheText) {
  try {
    StrToInt("abc");
    // Reached only when nothing was thrown; without it a call that accepts the text would pass
    // unnoticed.
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

struct FloatCase {
  const char* name;
  const char* text;
  const char* separator;
  std::optional<long double> value;
};

TEST(StrToFloat, FollowsTheDecimalRules) {
  // Blanks are allowed on both sides here, unlike for integers, and only the given separator is
  // accepted. The 1e4931 row needs a long double with the exponent range of the extended format; a
  // 64-bit double ends near 1.8e308.
  const FloatCase cases[] = {
      {"integer", "2", ".", 2.0L},
      {"fraction with point", "2.5", ".", 2.5L},
      {"fraction with comma locale", "2,5", ",", 2.5L},
      {"blanks around", "  2,5  ", ",", 2.5L},
      {"negative", "-0.25", ".", -0.25L},
      {"minus zero", "-0", ".", -0.0L},
      {"exponent", "1e3", ".", 1000.0L},
      {"negative exponent", "25E-1", ".", 2.5L},
      {"large but in range", "1e4931", ".", 1e4931L},
      {"point where the locale uses a comma", "2.5", ",", std::nullopt},
      {"comma where the locale uses a point", "2,5", ".", std::nullopt},
      {"leading separator", ".5", ".", 0.5L},
      {"trailing separator", "5.", ".", 5.0L},
      {"empty", "", ".", std::nullopt},
      {"separator alone", ".", ".", std::nullopt},
      {"inf", "inf", ".", std::nullopt},
      {"nan", "nan", ".", std::nullopt},
      {"hex float", "0x1p3", ".", std::nullopt},
      {"exponent without digits", "1e", ".", std::nullopt},
      {"beyond extended range", "1e5000", ".", std::nullopt},
      {"junk after", "2x", ".", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is exact, so a parsed value must equal the compiler's own literal to the last
    // bit.
    EXPECT_EQ(TryStrToFloat(c.text, c.separator), c.value);
  }
  try {
    StrToFloat("2.5", ",");
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'2.5' is not a valid floating point value");
  }
}

TEST(FirstChar, TakesOneCodePoint) {
  EXPECT_EQ(FirstChar(""), "");
  EXPECT_EQ(FirstChar("MS"), "M");
  EXPECT_EQ(FirstChar("Мост"), "М");  // Cyrillic: two bytes
  // The literal is split because a hex escape takes every hex digit that follows, so an "a"
  // written directly after \xff would become part of the escape.
  EXPECT_EQ(FirstChar("\xff"
                      "a"),
            "\xff");                     // invalid lead byte stands alone
  // 0xD0 announces a two-byte character, but the text ends there: the byte comes back alone and
  // nothing past the end is read.
  EXPECT_EQ(FirstChar("\xd0"), "\xd0");  // truncated sequence
}

}  // namespace
}  // namespace pulsedex
