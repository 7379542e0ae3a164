// What reading a text as a record gives, for the reader tables of this folder.
#pragma once

#include <string>
#include <string_view>

#include "records/record.h"

namespace zarvo::test {

// "<ok>" when `text` reads as T, else the reading error (text form).
template <class T>
std::string text_outcome(std::string_view text) {
  auto r = read_record_text<T>(text);
  return r.ok() ? std::string("<ok>") : r.error();
}

}  // namespace zarvo::test
