// SPDX-License-Identifier: MIT
#include "interop/json.h"

#include <gtest/gtest.h>

namespace pulsedex::interop {
namespace {

// Checks the JSON reader and writer on fixed texts and against each other. Text goes through
// ReadJson into a JsonValue tree, which is inspected with Find and Items, and WriteJson turns such
// a tree, parsed or built by hand, back into text. Refused input must surface as a JsonError,
// whose message gives the place and the reason. The relaxed spelling is an option that has to be
// asked for.
TEST(Json, ReadsValuesAndWritesThemBack) {
  const std::string text =
      R"({"a": [1, -2.5, 3e2, true, false, null], "s": "q\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00",)"
      R"( "o": {"k": {}, "l": []}, "dup": 1, "dup": "later wins"})";
  const JsonValue v = ReadJson(text);
  ASSERT_TRUE(v.IsObject());
  EXPECT_EQ(v.Find("dup")->AsString(), "later wins");
  const auto& list = v.Find("a")->Items();
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].AsNumber(), 1);
  EXPECT_EQ(list[1].AsNumber(), -2.5);
  EXPECT_EQ(list[2].AsNumber(), 300);
  EXPECT_TRUE(list[3].AsBool());
  EXPECT_FALSE(list[4].AsBool());
  EXPECT_TRUE(list[5].IsNull());
  EXPECT_EQ(v.Find("s")->AsString(), "q\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");

  // What is written reads back to the same document.
  const std::string written = WriteJson(v);
  const JsonValue again = ReadJson(written);
  // Comparing the second writing with the first shows that the written form is stable, without
  // needing equality on JsonValue.
  EXPECT_EQ(WriteJson(again), written);
  EXPECT_EQ(again.Find("s")->AsString(), v.Find("s")->AsString());
  // Items on an object gives the member values in the order of the text, so the first is "a" and
  // its second element is -2.5.
  EXPECT_EQ(again.Items()[0].Items()[1].AsNumber(), -2.5);
}

TEST(Json, WritesNestedRecordsOneToALine) {
  JsonValue root = JsonValue::Object();
  // Set returns a reference to the value stored in root, so what is appended to list below shows
  // up when root is written.
  JsonValue& list = root.Set("signal", JsonValue::Array());
  JsonValue lane = JsonValue::Object();
  lane.Set("name", JsonValue::String("a\x01"));
  lane.Set("wave", JsonValue::String("01"));
  list.Append(lane);
  list.Append(JsonValue::Object());
  EXPECT_EQ(
      WriteJson(root),
      "{\n  \"signal\": [\n    {\"name\": \"a\\u0001\", \"wave\": \"01\"},\n    {}\n  ]\n}\n");
}

TEST(Json, RelaxedSpellingIsAcceptedOnlyWhenAsked) {
  const std::string text = R"({
    // the WaveDrom examples are written like this
    signal: [ {name: 'clk', wave: 'p..', }, ],  /* trailing commas */
    'phase': +.5, hex: 0x1F, "it's": 'it\'s'
  })";
  // The same text is read strictly first, so the relaxed result below can only come from the
  // option.
  EXPECT_THROW(ReadJson(text), JsonError);
  JsonReadOptions relaxed;
  relaxed.relaxed = true;
  const JsonValue v = ReadJson(text, relaxed);
  EXPECT_EQ(v.Find("signal")->Items()[0].Find("wave")->AsString(), "p..");
  EXPECT_EQ(v.Find("phase")->AsNumber(), 0.5);
  EXPECT_EQ(v.Find("hex")->AsNumber(), 31);
  EXPECT_EQ(v.Find("it's")->AsString(), "it's");
}

TEST(Json, MalformedTextNamesTheLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "line 1, column 1: expected a value, found the end of the text"},
      {"{\"a\": [1, 2,,]}", "line 1, column 13: expected a value, found ','"},
      {"{\n  \"a\" 1\n}", "line 2, column 7: expected ':' after the member name \"a\""},
      {"[1 2]", "line 1, column 4: expected ',' or ']' in an array, found '2'"},
      {"{\"a\": 1 \"b\": 2}", "line 1, column 9: expected ',' or '}' in an object"},
      {"{a: 1}", "line 1, column 2: expected a member name in quotes, found 'a'"},
      {"\"open", "line 1, column 1: string is not closed"},
      {"\"tab\there\"", "line 1, column 5: control character '\\x09' inside a string"},
      {"\"\\q\"", "line 1, column 2: unknown escape \\q"},
      {"\"\\ud800\"", "line 1, column 2: unpaired surrogate"},
      {"\"\\u12\"", "line 1, column 4: \\u needs four hexadecimal digits"},
      {"012", "line 1, column 1: a number may not start with 0"},
      {"1.", "line 1, column 1: digits must follow the '.'"},
      {"1e999", "line 1, column 1: number out of range"},
      {"[1] x", "line 1, column 5: unexpected text after the end of the document"},
      {"tru", "line 1, column 1: expected a value, found 't'"},
      {"\"ä\" x", "line 1, column 5: unexpected text"},  // columns count characters
  };
  for (const Case& c : cases) {
    try {
      ReadJson(c.text);
      // Does not end the test, so the remaining cases still run.
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const JsonError& e) {
      // Looks for a part of the message, so a row may leave out its ending.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
}

TEST(Json, DeepNestingIsRefusedNotOverflowed) {
  // A reader that recurses once per bracket could exhaust the stack at 100000 levels, which no
  // catch can handle; the depth has to be refused before that. The 50 levels below keep the limit
  // from being set too low for ordinary documents.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_THROW(ReadJson(deep), JsonError);
  const std::string fine = std::string(50, '[') + std::string(50, ']');
  EXPECT_NO_THROW(ReadJson(fine));
}

}  // namespace
}  // namespace pulsedex::interop
