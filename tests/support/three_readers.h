// Runs one JSON document through the three readers of a record type (text, bytes, parsed
// value) and checks that they agree with the expected outcome.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/error.h"
#include "json/value.h"

namespace tavrin::testing {

template <class T>
struct ThreeReaders {
  Result<T, JsonError> (*text)(std::string_view);
  Result<T, JsonError> (*bytes)(std::string_view);
  Result<T, JsonError> (*value)(const JsonValue&);
};

inline std::string without_position(const std::string& s) {
  const size_t at = s.rfind(" at line ");
  return at == std::string::npos ? s : s.substr(0, at);
}

// One case of a reader table.
//   error:       the text and byte readers' error with position; null: the document reads.
//   value_error: the value reader's message; null: `error` without its position (for a
//                syntax error that is the failed parse); "": the value reader reads.
//   expected:    when set, the record all readers that succeed must give.
template <class T>
struct ReaderCase {
  std::string json;
  const char* error = nullptr;
  const char* value_error = nullptr;
  std::optional<T> expected = std::nullopt;
};

template <class T>
void expect_three_readers(const ThreeReaders<T>& readers, const ReaderCase<T>& c) {
  SCOPED_TRACE("json: " + c.json);
  const Result<T, JsonError> text = readers.text(c.json);
  const Result<T, JsonError> bytes = readers.bytes(c.json);
  if (c.error) {
    EXPECT_FALSE(text.ok());
    if (!text.ok()) {
      EXPECT_EQ(text.error().display(), c.error);
    }
    EXPECT_FALSE(bytes.ok());
    if (!bytes.ok()) {
      EXPECT_EQ(bytes.error().display(), c.error);
    }
  } else {
    EXPECT_TRUE(text.ok()) << text.error().display();
    EXPECT_TRUE(bytes.ok()) << bytes.error().display();
    if (text.ok() && bytes.ok()) {
      EXPECT_TRUE(*text == *bytes);
    }
    if (c.expected && text.ok()) {
      EXPECT_TRUE(*text == *c.expected);
    }
  }

  std::string expected_value_error;
  if (c.value_error) {
    expected_value_error = c.value_error;
  } else if (c.error) {
    expected_value_error = without_position(c.error);
  }
  const Result<JsonValue, JsonError> parsed = parse_json_value(c.json);
  if (!parsed.ok()) {
    EXPECT_EQ(without_position(parsed.error().display()), expected_value_error) << "(the parse failed)";
    return;
  }
  const Result<T, JsonError> value = readers.value(*parsed);
  if (expected_value_error.empty()) {
    EXPECT_TRUE(value.ok()) << value.error().display();
    if (value.ok() && c.expected) {
      EXPECT_TRUE(*value == *c.expected);
    }
    if (value.ok() && text.ok() && !c.value_error) {
      EXPECT_TRUE(*value == *text);
    }
  } else {
    EXPECT_FALSE(value.ok());
    if (!value.ok()) {
      EXPECT_EQ(value.error().display(), expected_value_error);
      EXPECT_FALSE(value.error().has_position());
    }
  }
}

}  // namespace tavrin::testing
