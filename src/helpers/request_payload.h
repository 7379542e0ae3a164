// Channel payloads read as declared request records. A body declares the
// record of what it reads (src/records/record.h) and takes it through one of
// two readers:
//   read_strict_payload:  the record reader itself: a missing required member,
//     a key given twice or a value of the wrong type fails with the reader's
//     own text;
//   read_lenient_payload: never fails: a member that is missing, null or of
//     the wrong type leaves the field at its default, a text field takes a
//     JSON string only when it is not blank and takes it trimmed, and a
//     payload that is no object gives the defaults. Where a field declares an
//     alias, the first of the two keys that is present decides, whatever its
//     value holds.
#pragma once

#include <optional>
#include <string>
#include <type_traits>

#include "core/result.h"
#include "helpers/json_members.h"
#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

// A payload the reader refuses is the caller's invalid input.
template <RecordKind R>
Result<R> read_strict_payload(const Json& payload) {
  Result<R> read = read_record_value<R>(payload);
  if (!read.ok()) return Error{read.error(), ErrorKind::InvalidInput};
  return read;
}

template <class T>
void read_lenient_member(const Json& value, T& out) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
    if (auto text = json_self_text(value)) out = std::move(*text);
  } else {
    T read{};
    if (read_value_as(value, read).ok()) out = std::move(read);
  }
}

template <RecordKind R>
R read_lenient_payload(const Json& payload) {
  R out{};
  if (!payload.is_object()) return out;
  for_each_field<R>([&](const auto& f, size_t) {
    auto it = payload.find(f.key);
    if (it == payload.end() && !f.alias.empty()) it = payload.find(f.alias);
    if (it == payload.end() || it->is_null()) return;
    read_lenient_member(*it, out.*(f.member));
  });
  return out;
}

// The first of the fields that holds a value: a payload that names one
// thing by several keys, where the first key that holds a text counts,
// declares a field for each key and takes them in that order.
template <class T, class... Rest>
std::optional<T> first_given(const std::optional<T>& first, const Rest&... rest) {
  if (first) return first;
  if constexpr (sizeof...(rest) > 0) {
    return first_given(rest...);
  } else {
    return std::nullopt;
  }
}

}  // namespace zarvo
