// How deeply the free JSON members (zarvo::Json) of a record nest, found
// without copying or writing the record: a value nested far enough to exhaust
// the stack of a recursive copy or writer is measured, and can be refused,
// before anything recurses into it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json_depth.h"
#include "records/record.h"

namespace zarvo {

// The deepest json_value_nesting of any free JSON member reachable from
// `value` (through records, optionals, lists, maps and tagged unions); 0 when
// there is none. The record's own levels are not counted.
template <class T>
size_t deepest_json_member(const T& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return json_value_nesting(value);
  } else if constexpr (IsOptional<T>::value) {
    return value ? deepest_json_member(*value) : 0;
  } else if constexpr (IsVector<T>::value) {
    size_t deepest = 0;
    for (const auto& item : value) deepest = std::max(deepest, deepest_json_member(item));
    return deepest;
  } else if constexpr (requires {
                         typename T::key_type;
                         typename T::mapped_type;
                       }) {
    size_t deepest = 0;
    for (const auto& [key, item] : value) deepest = std::max(deepest, deepest_json_member(item));
    return deepest;
  } else if constexpr (requires {
                         T::union_name;
                         value.body.index();
                       }) {
    return std::visit([](const auto& body) { return deepest_json_member(body); }, value.body);
  } else if constexpr (RecordKind<T>) {
    size_t deepest = 0;
    for_each_field<T>(
        [&](const auto& f, size_t) { deepest = std::max(deepest, deepest_json_member(value.*(f.member))); });
    return deepest;
  } else {
    return 0;
  }
}

}  // namespace zarvo
