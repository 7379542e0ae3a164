// Small helpers shared by the record tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/record.h"

namespace zarvo::test {

// The failure text of reading `text` as T, or "" when it reads.
template <class T>
std::string text_read_error(std::string_view text) {
  auto r = read_json_text_as<T>(text);
  return r.ok() ? std::string() : r.error();
}

// The same for a parsed value.
template <class T>
std::string value_read_error(std::string_view text) {
  auto r = read_json_value_as<T>(Json::parse(text));
  return r.ok() ? std::string() : r.error();
}

// Reads `text` as T and fails the test when it does not read.
template <class T>
T read_ok(std::string_view text) {
  auto r = read_json_text_as<T>(text);
  EXPECT_TRUE(r.ok()) << text << " -> " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : T{};
}

// Text errors carry " at line L column C" behind the message.
inline bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Reads `text` as T from text and as a parsed value; both must read to equal
// records (the two readers share one declaration but not one code path).
template <class T>
T read_both_ok(std::string_view text) {
  auto from_text = read_json_text_as<T>(text);
  auto from_value = read_json_value_as<T>(Json::parse(text));
  EXPECT_TRUE(from_text.ok()) << text << " -> " << (from_text.ok() ? "" : from_text.error());
  EXPECT_TRUE(from_value.ok()) << text << " -> " << (from_value.ok() ? "" : from_value.error());
  if (!from_text.ok() || !from_value.ok()) return T{};
  EXPECT_TRUE(*from_text == *from_value) << text;
  return std::move(from_text).value();
}

// Round trip through the text form and through the value form.
template <class T>
void expect_round_trip(const T& record) {
  auto back = read_json_text_as<T>(to_pretty_text(record));
  ASSERT_TRUE(back.ok()) << back.error() << "\n" << to_pretty_text(record);
  EXPECT_TRUE(*back == record) << to_pretty_text(record);
  auto from_value = read_json_value_as<T>(to_json_value(record));
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_TRUE(*from_value == record);
}

}  // namespace zarvo::test
