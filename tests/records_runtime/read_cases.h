// Table helpers: a text that must fail to read, with the start of its message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "records/record.h"

namespace zarvo::testing {

struct FailCase {
  const char* text;
  const char* error;  // the message starts with this
};

template <class T>
void expect_read_failures(std::initializer_list<FailCase> cases) {
  for (const auto& c : cases) {
    auto r = read_json_text_as<T>(c.text);
    if (r.ok()) {
      ADD_FAILURE() << "read succeeded: " << c.text;
      continue;
    }
    EXPECT_EQ(r.error().substr(0, std::string(c.error).size()), c.error) << c.text << "\n  -> " << r.error();
  }
}

template <class T>
T read_ok(std::string_view text) {
  auto r = read_json_text_as<T>(text);
  EXPECT_TRUE(r.ok()) << text << "\n  -> " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : T{};
}

template <class T>
T read_value_ok(const Json& value) {
  auto r = read_json_value_as<T>(value);
  EXPECT_TRUE(r.ok()) << value.dump() << "\n  -> " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : T{};
}

}  // namespace zarvo::testing
