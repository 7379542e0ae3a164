// The compact text of a declared value exactly as `write_json_compact` writes
// its value form (`to_json_value`): each record's members in the byte order
// of their keys, as a Json object holds them, maps in key order, absent
// optionals as null. An answer made of many records is written from them in
// one pass, without building and freeing its tree.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "records/record.h"

namespace zarvo {

template <class T>
void write_sorted_compact(std::string& out, const T& value);

namespace sorted_text_detail {

template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};

template <RecordKind R>
using MemberWriter = void (*)(std::string& out, const R& rec, bool& any);

template <RecordKind R, size_t I>
void write_member(std::string& out, const R& rec, bool& any) {
  static constexpr auto fields = R::record_fields();
  const auto& f = std::get<I>(fields);
  if (Codec<R>::omitted(f, rec)) return;
  if (any) out.push_back(',');
  any = true;
  write_json_string(out, f.key);
  out.push_back(':');
  write_sorted_compact(out, rec.*(f.member));
}

// The members' keys and writers in the order of their keys.
template <RecordKind R, size_t... I>
std::array<std::pair<std::string_view, MemberWriter<R>>, sizeof...(I)> sorted_writers(std::index_sequence<I...>) {
  static constexpr auto fields = R::record_fields();
  std::array<std::pair<std::string_view, MemberWriter<R>>, sizeof...(I)> keyed{
      {{std::get<I>(fields).key, &write_member<R, I>}...}};
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return keyed;
}

// Made once per kind.
template <RecordKind R>
const auto& writers_of() {
  static const auto writers = sorted_writers<R>(std::make_index_sequence<record_field_count<R>()>{});
  return writers;
}

}  // namespace sorted_text_detail

// The record's text with the member `key` written as `member_text` (the
// compact text of its value, written once and used again elsewhere).
template <RecordKind R>
void write_sorted_compact_with(std::string& out, const R& rec, std::string_view key, std::string_view member_text) {
  out.push_back('{');
  bool any = false;
  for (const auto& [member, write] : sorted_text_detail::writers_of<R>()) {
    if (member != key) {
      write(out, rec, any);
      continue;
    }
    if (any) out.push_back(',');
    any = true;
    write_json_string(out, member);
    out.push_back(':');
    out += member_text;
  }
  out.push_back('}');
}

template <class T>
void write_sorted_compact(std::string& out, const T& value) {
  if constexpr (RecordKind<T>) {
    out.push_back('{');
    bool any = false;
    for (const auto& member : sorted_text_detail::writers_of<T>()) member.second(out, value, any);
    out.push_back('}');
  } else if constexpr (IsOptional<T>::value) {
    if (value) write_sorted_compact(out, *value);
    else out += "null";
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      write_sorted_compact(out, element);
    }
    out.push_back(']');
  } else if constexpr (sorted_text_detail::IsTextMap<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, element] : value) {
      if (!first) out.push_back(',');
      first = false;
      write_json_string(out, key);
      out.push_back(':');
      write_sorted_compact(out, element);
    }
    out.push_back('}');
  } else {
    Codec<T>::write_compact(out, value);
  }
}

template <class T>
std::string sorted_compact_text(const T& value) {
  std::string out;
  write_sorted_compact(out, value);
  return out;
}

}  // namespace zarvo
