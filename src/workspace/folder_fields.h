// How the records of a space's folder files are read. A file may come from
// any earlier build, so nothing here fails: a key counts only when the value
// read is an object; of two spellings of a key (camelCase first, snake_case
// second) the first one present decides, whatever it holds; a member of the
// wrong type is absent, and the caller's default applies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

using FolderKeys = std::initializer_list<std::string_view>;

// A record's value as a folder file holds it: its unset (null) members left
// out, so each reads back as absent.
Json folder_file_value(Json value);

// The value under the first of the keys present in the object; none when the
// value is no object or holds none of them.
const Json* first_present_member(const Json& object, FolderKeys keys);

// A JSON string, unchanged (not trimmed; an empty one counts).
std::optional<std::string> folder_text(const Json& object, FolderKeys keys);
std::string folder_text_or(const Json& object, FolderKeys keys, std::string_view fallback);
// A time text; "0" when absent.
std::string folder_time(const Json& object, FolderKeys keys);
// A JSON integer that fits a signed 64-bit value (a fraction counts as absent).
std::optional<int64_t> folder_integer(const Json& object, FolderKeys keys);
// Any JSON number, as a 64-bit float.
std::optional<double> folder_number(const Json& object, FolderKeys keys);
std::optional<bool> folder_bool(const Json& object, FolderKeys keys);
// The string elements of an array, in order; empty when no array.
std::vector<std::string> folder_text_list(const Json& object, FolderKeys keys);
// The integer elements of an array, in order; none when no array.
std::optional<std::vector<int64_t>> folder_integer_list(const Json& object, FolderKeys keys);
// Any value, a JSON null included.
std::optional<Json> folder_json(const Json& object, FolderKeys keys);
// The member object (null when absent or not an object), for reading a
// nested path such as "/schedule/mode".
const Json& folder_object(const Json& object, std::string_view key);

// Sorts by a text member, largest first, comparing bytes; stable, so equal
// texts keep the reading order.
template <class R>
void sort_by_text_descending(std::vector<R>& records, std::string R::*member) {
  std::stable_sort(records.begin(), records.end(), [member](const R& a, const R& b) { return a.*member > b.*member; });
}

template <class R>
void sort_by_text_ascending(std::vector<R>& records, std::string R::*member) {
  std::stable_sort(records.begin(), records.end(), [member](const R& a, const R& b) { return a.*member < b.*member; });
}

}  // namespace zarvo
