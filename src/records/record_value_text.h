// The value form written straight as compact text: what
// `json_compact_text(record_to_value(x))` writes, byte for byte, without
// building the tree. A listing of thousands of records then costs their
// bytes, not a tree of them built, written and freed.
//
// The value form is a Json object per record, so its members come out with
// their keys sorted (byte order, as nlohmann's map sorts them); each record
// kind's sorted order is worked out once, when it is compiled. Every other
// rule is the value form's: omitted fields are left out, unset optionals are
// null, a non-finite number is null, credentials stay plain (the value form
// never protects them), a tagged union's tag stands among its alternative's
// members at its sorted place. A kind whose keys repeat, or a map holding
// the member-order key, is written through its tree, so the text never
// differs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json_write.h"
#include "records/record.h"
#include "records/tagged_union.h"

namespace zarvo {

template <class T>
void write_value_text(std::string& out, const T& value);

namespace value_text_detail {

template <RecordKind R>
constexpr auto declared_keys() {
  constexpr auto fields = R::record_fields();
  std::array<std::string_view, record_field_count<R>()> keys{};
  size_t at = 0;
  std::apply([&](const auto&... f) { ((keys[at++] = f.key), ...); }, fields);
  return keys;
}

// The field numbers of R in the order the value form writes them.
template <RecordKind R>
constexpr auto sorted_field_order() {
  constexpr auto keys = declared_keys<R>();
  std::array<size_t, keys.size()> order{};
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Insertion sort: stable, and fine at compile time for a few dozen fields.
  for (size_t i = 1; i < order.size(); ++i) {
    for (size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
  }
  return order;
}

template <RecordKind R>
constexpr bool keys_distinct() {
  constexpr auto keys = declared_keys<R>();
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j)
      if (keys[i] == keys[j]) return false;
  return true;
}

// Whether every key of R is written as it is, no character escaped.
template <RecordKind R>
constexpr bool keys_plain() {
  for (std::string_view key : declared_keys<R>())
    for (char c : key)
      if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') return false;
  return true;
}

// Writes one member unless the value form leaves it out.
template <RecordKind R, class F>
void write_member(std::string& out, const F& f, const R& record, bool& any) {
  if (Codec<R>::omitted(f, record)) return;
  if (any) out.push_back(',');
  any = true;
  if constexpr (keys_plain<R>()) {
    out.push_back('"');
    out.append(f.key);
    out.append("\":", 2);
  } else {
    write_json_string(out, f.key);
    out.push_back(':');
  }
  write_value_text(out, record.*(f.member));
}

// The members of a record, sorted; with `Tag`, one more string member named
// `tag_key` stands at its sorted place and a field of the same key gives way
// to it (as the union's tree sets the tag over its alternative's members).
template <RecordKind R, bool Tag>
void write_sorted_members(std::string& out, const R& record, std::string_view tag_key, std::string_view tag) {
  const auto& fields = kRecordFields<R>;
  static constexpr auto order = sorted_field_order<R>();
  bool any = false;
  bool tag_written = !Tag;
  auto write_tag = [&] {
    if (any) out.push_back(',');
    any = true;
    write_json_string(out, tag_key);
    out.push_back(':');
    write_json_string(out, tag);
    tag_written = true;
  };
  [&]<size_t... I>(std::index_sequence<I...>) {
    // A record of no fields calls it for none.
    [[maybe_unused]] auto one = [&](const auto& f) {
      if constexpr (Tag) {
        if (!tag_written && !(f.key < tag_key)) write_tag();
        if (f.key == tag_key) return;
      }
      write_member(out, f, record, any);
    };
    (one(std::get<order[I]>(fields)), ...);
  }
  (std::make_index_sequence<order.size()>{});
  if (!tag_written) write_tag();
}

template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

}  // namespace value_text_detail

// Appends the value form of `value` as compact text.
template <class T>
void write_value_text(std::string& out, const T& value) {
  using namespace value_text_detail;
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                (std::is_integral_v<T> && !std::is_same_v<T, bool>) || EnumKind<T>) {
    Codec<T>::write_compact(out, value);
  } else if constexpr (std::is_same_v<T, Json>) {
    write_json_compact(out, value);
  } else if constexpr (IsOptional<T>::value) {
    if (value) write_value_text(out, *value);
    else out += "null";
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      write_value_text(out, element);
    }
    out.push_back(']');
  } else if constexpr (IsMap<T>::value) {
    if (value.contains(std::string(kMemberOrderKey))) {
      write_json_compact(out, Codec<T>::to_value(value));
      return;
    }
    out.push_back('{');
    bool first = true;
    for (const auto& [key, element] : value) {
      if (!first) out.push_back(',');
      first = false;
      write_json_string(out, key);
      out.push_back(':');
      write_value_text(out, element);
    }
    out.push_back('}');
  } else if constexpr (TaggedUnionKind<T>) {
    std::visit(
        [&](const auto& body) {
          using Alt = std::decay_t<decltype(body)>;
          if constexpr (keys_distinct<Alt>()) {
            out.push_back('{');
            write_sorted_members<Alt, true>(out, body, T::union_tag_key, Alt::variant_tag);
            out.push_back('}');
          } else {
            write_json_compact(out, Codec<T>::to_value(value));
          }
        },
        value.body);
  } else if constexpr (RecordKind<T>) {
    if constexpr (keys_distinct<T>()) {
      out.push_back('{');
      write_sorted_members<T, false>(out, value, {}, {});
      out.push_back('}');
    } else {
      write_json_compact(out, Codec<T>::to_value(value));
    }
  } else {
    // A kind with a codec of its own: through its tree.
    write_json_compact(out, Codec<T>::to_value(value));
  }
}

// The value form's compact text of one record (or any declared type).
template <class T>
std::string value_text(const T& value) {
  std::string out;
  write_value_text(out, value);
  return out;
}

// A compact array of the records the pointers name, in that order.
template <class T>
void write_value_text_array(std::string& out, const std::vector<const T*>& items) {
  out.push_back('[');
  bool first = true;
  for (const T* item : items) {
    if (!first) out.push_back(',');
    first = false;
    write_value_text(out, *item);
  }
  out.push_back(']');
}

}  // namespace zarvo
