// The record layer. Each record kind declares its fields once:
//
//   struct SpaceRecord {
//     std::string id; ...
//     static constexpr std::string_view record_name = "SpaceRecord";
//     template <class Self = SpaceRecord>
//     static constexpr auto record_fields() {
//       return std::tuple{field("id", &Self::id), ...};
//     }
//   };
//
// From that declaration come: the object and positional readers from JSON
// text (with duplicate detection, positions and the budget) and from parsed
// values, key recognition, the text form (pretty, table order), the value form
// (a Json object, keys sorted) and the entry form (compact, "type" tag first).
//
// Optional declarations on the record:
//   static constexpr bool record_defaults = true;   // every field defaults ("all-defaulted")
//   static constexpr std::string_view record_entry_tag = "session";
//
// Field rules (serde's, which the stored files were made with):
//   object form: a key twice -> "duplicate field `k`" (an alias and its key
//     are one field, named by the declared key); unknown keys skipped;
//     an absent field takes the record's default when it is marked kDefault
//     (or the record is all-defaulted), is unset when it is optional or free
//     JSON, and otherwise fails with "missing field `k`" (first in field order).
//   positional form: field i needs element i unless it defaults; a short array
//     fails with "invalid length i, expected struct X with N elements".
//   null is accepted only by std::optional members and free JSON.
#pragma once

#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/boxed_list.h"
#include "core/result.h"
#include "json/json_reader.h"
#include "json/json_write.h"
#include "records/credential_protect.h"

namespace zarvo {

enum FieldFlag : unsigned {
  kRequired = 0,
  kDefault = 1u << 0,      // absent or missing by position: the record's default value
  kOmitUnset = 1u << 1,    // optional member left out of every form when unset
  kOmitEmpty = 1u << 2,    // list member left out of every form when empty
  kSecret = 1u << 3,       // user credential: written protected in the text form
  kNullAsNan = 1u << 4,    // number or list of numbers: a null (how a non-finite one is written) reads as NaN
  kKeyRequired = 1u << 5,  // free JSON member whose key must be present (null is then a value)
};

template <class C, class T>
struct Field {
  using Class = C;
  using Type = T;
  std::string_view key;
  T C::*member;
  unsigned flags = 0;
  std::string_view alias = {};
  // For free-JSON members: comma-separated keys of the object whose string
  // values are user credentials (protected in the text form).
  std::string_view secret_keys = {};
};

template <class C, class T>
constexpr Field<C, T> field(std::string_view key, T C::*member, unsigned flags = 0, std::string_view alias = {},
                            std::string_view secret_keys = {}) {
  return Field<C, T>{key, member, flags, alias, secret_keys};
}

// A record kind is known by its name alone: asking whether its field table
// can be called would compile that table wherever the kind is merely named.
// (Every kind with a record_name declares record_fields.)
template <class R>
concept RecordKind = requires {
  R::record_name;
};

template <class E>
concept EnumKind = std::is_enum_v<E> && requires(E e) {
  variant_names(e);
};

// "unknown variant `x`, expected ..." and friends: one name alone, two joined
// by " or ", three or more after "one of ", comma separated.
std::string expected_names_text(const std::string_view* names, size_t count);
std::string unknown_variant_text(std::string_view name, const std::string_view* names, size_t count);

// ---------------------------------------------------------------------------
// Codecs: how each member type is read and written.

template <class T, class Enable = void>
struct Codec;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsVector<BoxedList<T>> : std::true_type {};

// Reads a value of type T from text / from a parsed value.
template <class T>
Status read_text_as(JsonReader& r, T& out) {
  return Codec<T>::read_text(r, out);
}
template <class T>
Status read_value_as(const Json& v, T& out) {
  return Codec<T>::read_value(v, out);
}

inline Error value_invalid_type(const Json& v, std::string_view expected) {
  return Error{"invalid type: " + describe_json_value(v) + ", expected " + std::string(expected)};
}

template <>
struct Codec<std::string> {
  static std::string expecting() { return "a string"; }
  static Status read_text(JsonReader& r, std::string& out) {
    if (r.peek_kind() != JsonPeek::String) return r.invalid_type(expecting());
    return r.read_string_into(out);
  }
  static Status read_value(const Json& v, std::string& out) {
    if (!v.is_string()) return value_invalid_type(v, expecting());
    out = v.get<std::string>();
    return ok_status();
  }
  static void write_text(std::string& out, const std::string& v, int) { write_json_string(out, v); }
  static void write_compact(std::string& out, const std::string& v) { write_json_string(out, v); }
  static Json to_value(const std::string& v) { return Json(v); }
};

template <>
struct Codec<bool> {
  static std::string expecting() { return "a boolean"; }
  static Status read_text(JsonReader& r, bool& out) {
    auto k = r.peek_kind();
    if (k == JsonPeek::True) {
      ZARVO_TRY_STATUS(r.read_literal("true"));
      out = true;
      return ok_status();
    }
    if (k == JsonPeek::False) {
      ZARVO_TRY_STATUS(r.read_literal("false"));
      out = false;
      return ok_status();
    }
    return r.invalid_type(expecting());
  }
  static Status read_value(const Json& v, bool& out) {
    if (!v.is_boolean()) return value_invalid_type(v, expecting());
    out = v.get<bool>();
    return ok_status();
  }
  static void write_text(std::string& out, bool v, int) { out += v ? "true" : "false"; }
  static void write_compact(std::string& out, bool v) { out += v ? "true" : "false"; }
  static Json to_value(bool v) { return Json(v); }
};

template <class I>
constexpr const char* integer_type_name() {
  if constexpr (std::is_same_v<I, int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, uint8_t>) return "u8";
  else return "integer";
}

// Checks that a read integer fits I; otherwise the invalid-value text.
template <class I>
std::optional<std::string> integer_fit(const JsonNumber& n, I& out) {
  if (n.kind == JsonNumber::Kind::Signed) {
    if constexpr (std::is_signed_v<I>) {
      if (n.i >= static_cast<int64_t>(std::numeric_limits<I>::min()) &&
          n.i <= static_cast<int64_t>(std::numeric_limits<I>::max())) {
        out = static_cast<I>(n.i);
        return std::nullopt;
      }
    } else {
      if (n.i >= 0 && static_cast<uint64_t>(n.i) <= static_cast<uint64_t>(std::numeric_limits<I>::max())) {
        out = static_cast<I>(n.i);
        return std::nullopt;
      }
    }
    return "invalid value: integer `" + std::to_string(n.i) + "`, expected " + integer_type_name<I>();
  }
  if constexpr (!std::is_signed_v<I>) {
    if (n.u <= static_cast<uint64_t>(std::numeric_limits<I>::max())) {
      out = static_cast<I>(n.u);
      return std::nullopt;
    }
  }
  return "invalid value: integer `" + std::to_string(n.u) + "`, expected " + integer_type_name<I>();
}

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static std::string expecting() { return integer_type_name<I>(); }
  static Status read_text(JsonReader& r, I& out) {
    if (r.peek_kind() != JsonPeek::Number) return r.invalid_type(expecting());
    ZARVO_TRY_ASSIGN(JsonNumber n, r.read_number());
    if (n.kind == JsonNumber::Kind::Float)
      return r.error("invalid type: " + JsonReader::describe_number(n) + ", expected " + expecting());
    if (auto err = integer_fit<I>(n, out)) return r.error(*err);
    return ok_status();
  }
  static Status read_value(const Json& v, I& out) {
    JsonNumber n;
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      n.kind = JsonNumber::Kind::Signed;
      n.i = v.get<int64_t>();
    } else if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT64_MAX)) {
        n.kind = JsonNumber::Kind::Signed;
        n.i = static_cast<int64_t>(u);
      } else {
        n.kind = JsonNumber::Kind::Unsigned;
        n.u = u;
      }
    } else {
      return value_invalid_type(v, expecting());
    }
    if (auto err = integer_fit<I>(n, out)) return Error{*err};
    return ok_status();
  }
  static void write_text(std::string& out, I v, int) { out += std::to_string(v); }
  static void write_compact(std::string& out, I v) { out += std::to_string(v); }
  static Json to_value(I v) { return Json(v); }
};

template <>
struct Codec<double> {
  static std::string expecting() { return "f64"; }
  static Status read_text(JsonReader& r, double& out) {
    if (r.peek_kind() != JsonPeek::Number) return r.invalid_type(expecting());
    ZARVO_TRY_ASSIGN(JsonNumber n, r.read_number());
    out = n.kind == JsonNumber::Kind::Float    ? n.f
          : n.kind == JsonNumber::Kind::Signed ? static_cast<double>(n.i)
                                               : static_cast<double>(n.u);
    return ok_status();
  }
  static Status read_value(const Json& v, double& out) {
    if (!v.is_number()) return value_invalid_type(v, expecting());
    out = v.get<double>();
    return ok_status();
  }
  static void write_text(std::string& out, double v, int) { write_json_double(out, v); }
  static void write_compact(std::string& out, double v) { write_json_double(out, v); }
  static Json to_value(double v) {
    if (!std::isfinite(v)) return Json(nullptr);
    return Json(v);
  }
};

// Free JSON: any value; an absent member is null.
template <>
struct Codec<Json> {
  static std::string expecting() { return "any valid JSON value"; }
  static Status read_text(JsonReader& r, Json& out) {
    ZARVO_TRY_ASSIGN(out, r.read_value());
    return ok_status();
  }
  static Status read_value(const Json& v, Json& out) {
    out = v;
    return ok_status();
  }
  static void write_text(std::string& out, const Json& v, int depth) { write_json_pretty(out, v, depth); }
  static void write_compact(std::string& out, const Json& v) { write_json_compact(out, v); }
  static Json to_value(const Json& v) { return v; }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string expecting() { return Codec<T>::expecting(); }
  static Status read_text(JsonReader& r, std::optional<T>& out) {
    if (r.peek_kind() == JsonPeek::Null) {
      ZARVO_TRY_STATUS(r.read_literal("null"));
      out.reset();
      return ok_status();
    }
    T value{};
    ZARVO_TRY_STATUS(Codec<T>::read_text(r, value));
    out = std::move(value);
    return ok_status();
  }
  static Status read_value(const Json& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return ok_status();
    }
    T value{};
    ZARVO_TRY_STATUS(Codec<T>::read_value(v, value));
    out = std::move(value);
    return ok_status();
  }
  static void write_text(std::string& out, const std::optional<T>& v, int depth) {
    if (v) Codec<T>::write_text(out, *v, depth);
    else out += "null";
  }
  static void write_compact(std::string& out, const std::optional<T>& v) {
    if (v) Codec<T>::write_compact(out, *v);
    else out += "null";
  }
  static Json to_value(const std::optional<T>& v) { return v ? Codec<T>::to_value(*v) : Json(nullptr); }
};

// The members are defined below the class, so they are not inline: a unit
// that declares `extern template struct Codec<std::vector<Kind>>;` calls the
// list reader and writer compiled elsewhere instead of compiling them again.
template <class T>
struct Codec<std::vector<T>> {
  static std::string expecting() { return "a sequence"; }
  static Status read_text(JsonReader& r, std::vector<T>& out);
  static Status read_value(const Json& v, std::vector<T>& out);
  static void write_text(std::string& out, const std::vector<T>& v, int depth);
  static void write_compact(std::string& out, const std::vector<T>& v);
  static Json to_value(const std::vector<T>& v);
};

// A long list of records near the top of a text (a stored list) is read in
// pieces on threads of their own, each from a cut between two elements that
// the layout suggests (json_list_piece_cuts) to the next. A piece read from
// where the one before it ended exactly is what one reader would have read,
// so the pieces are joined while each ends at its cut; anything else (a cut
// that was no element's end, a failure anywhere) gives none, and the list is
// read again in one piece, with the failure's own text.
inline constexpr size_t kListPieceBytes = size_t{2} << 20;
inline constexpr size_t kListPiecesAtMost = 8;

template <class T>
std::optional<Status> read_list_in_pieces(JsonReader& r, std::vector<T>& out) {
  const std::vector<size_t> cuts = json_list_piece_cuts(r.text(), r.position(), kListPieceBytes, kListPiecesAtMost);
  if (cuts.empty()) return std::nullopt;
  struct Piece {
    std::vector<T> items;
    Status status;
    size_t end = 0;
    bool closed = false;  // the list ended in this piece
  };
  std::vector<Piece> pieces(cuts.size() + 1);
  auto read_piece = [&](size_t i) {
    Piece& piece = pieces[i];
    JsonReader reader = r;
    if (i > 0) reader.seek(cuts[i - 1]);
    bool first = i == 0;
    while (true) {
      auto more = reader.next_element(first);
      if (!more.ok()) {
        piece.status = std::move(more).take_error();
        return;
      }
      if (!*more) {
        piece.closed = true;
        piece.end = reader.position();
        return;
      }
      first = false;
      if (auto st = Codec<T>::read_text(reader, piece.items.emplace_back()); !st.ok()) {
        piece.status = std::move(st);
        return;
      }
      if (i < cuts.size()) {
        reader.skip_ws();
        if (reader.position() >= cuts[i]) {
          piece.end = reader.position();
          if (piece.end != cuts[i]) piece.status = Error{"the piece ran past its cut"};
          return;
        }
      }
    }
  };
  {
    std::vector<std::jthread> others;
    others.reserve(cuts.size());
    for (size_t i = 1; i < pieces.size(); ++i) others.emplace_back(read_piece, i);
    read_piece(0);
  }
  size_t used = 0, count = 0;
  for (; used < pieces.size(); ++used) {
    if (!pieces[used].status.ok()) return std::nullopt;
    count += pieces[used].items.size();
    if (pieces[used].closed) break;
  }
  if (used == pieces.size()) return std::nullopt;
  out.reserve(count);
  for (size_t i = 0; i <= used; ++i)
    for (T& item : pieces[i].items) out.push_back(std::move(item));
  r.seek(pieces[used].end);
  return ok_status();
}

template <class T>
Status Codec<std::vector<T>>::read_text(JsonReader& r, std::vector<T>& out) {
  if (r.peek_kind() != JsonPeek::Array) return r.invalid_type(expecting());
  r.advance();
  ZARVO_TRY_STATUS(r.enter());
  out.clear();
  if constexpr (RecordKind<T>) {
    // Only the lists of a store and of its top records are that long.
    if (r.remaining_depth() >= JsonReader::kDepthBudget - 3 && r.text().size() - r.position() >= 2 * kListPieceBytes) {
      if (auto pieced = read_list_in_pieces(r, out); pieced && pieced->ok()) {
        r.leave();
        return r.end_array();
      }
      out.clear();
    }
  }
  bool first = true;
  while (true) {
    auto more = r.next_element(first);
    if (!more.ok()) {
      r.leave();
      return std::move(more).take_error();
    }
    if (!*more) break;
    first = false;
    // Read in its place: no move of the element, nor the destruction of
    // the moved-from one.
    auto st = Codec<T>::read_text(r, out.emplace_back());
    if (!st.ok()) {
      r.leave();
      return st;
    }
  }
  r.leave();
  return r.end_array();
}

template <class T>
Status Codec<std::vector<T>>::read_value(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return value_invalid_type(v, expecting());
  out.clear();
  out.reserve(v.size());
  for (const auto& e : v) {
    T element{};
    ZARVO_TRY_STATUS(Codec<T>::read_value(e, element));
    out.push_back(std::move(element));
  }
  return ok_status();
}

// The text forms of a list, for the vectors and the boxed lists alike.
template <class T, class List>
void write_list_text(std::string& out, const List& v, int depth) {
  out.push_back('[');
  if (v.empty()) {
    out.push_back(']');
    return;
  }
  bool first = true;
  for (const auto& e : v) {
    if (!first) out.push_back(',');
    first = false;
    write_json_newline_indent(out, depth + 1);
    Codec<T>::write_text(out, e, depth + 1);
  }
  write_json_newline_indent(out, depth);
  out.push_back(']');
}

template <class T, class List>
void write_list_compact(std::string& out, const List& v) {
  out.push_back('[');
  bool first = true;
  for (const auto& e : v) {
    if (!first) out.push_back(',');
    first = false;
    Codec<T>::write_compact(out, e);
  }
  out.push_back(']');
}

template <class T, class List>
Json list_to_value(const List& v) {
  Json array = Json::array();
  for (const auto& e : v) array.push_back(Codec<T>::to_value(e));
  return array;
}

template <class T>
void Codec<std::vector<T>>::write_text(std::string& out, const std::vector<T>& v, int depth) {
  write_list_text<T>(out, v, depth);
}

template <class T>
void Codec<std::vector<T>>::write_compact(std::string& out, const std::vector<T>& v) {
  write_list_compact<T>(out, v);
}

template <class T>
Json Codec<std::vector<T>>::to_value(const std::vector<T>& v) {
  return list_to_value<T>(v);
}

// A boxed list reads as a vector does, then takes the elements into boxes.
template <class T>
struct Codec<BoxedList<T>> {
  static std::string expecting() { return Codec<std::vector<T>>::expecting(); }
  static Status read_text(JsonReader& r, BoxedList<T>& out) {
    std::vector<T> read;
    ZARVO_TRY_STATUS(Codec<std::vector<T>>::read_text(r, read));
    out = std::move(read);
    return ok_status();
  }
  static Status read_value(const Json& v, BoxedList<T>& out) {
    std::vector<T> read;
    ZARVO_TRY_STATUS(Codec<std::vector<T>>::read_value(v, read));
    out = std::move(read);
    return ok_status();
  }
  static void write_text(std::string& out, const BoxedList<T>& v, int depth) { write_list_text<T>(out, v, depth); }
  static void write_compact(std::string& out, const BoxedList<T>& v) { write_list_compact<T>(out, v); }
  static Json to_value(const BoxedList<T>& v) { return list_to_value<T>(v); }
};

// A map keyed by text; a key given twice keeps its last value.
template <class T>
struct Codec<std::map<std::string, T>> {
  static std::string expecting() { return "a map"; }
  static Status read_text(JsonReader& r, std::map<std::string, T>& out) {
    if (r.peek_kind() != JsonPeek::Object) return r.invalid_type(expecting());
    r.advance();
    ZARVO_TRY_STATUS(r.enter());
    out.clear();
    bool first = true;
    std::string key;
    while (true) {
      auto more = r.next_key(first, key);
      if (!more.ok()) {
        r.leave();
        return std::move(more).take_error();
      }
      if (!*more) break;
      first = false;
      auto colon = r.expect_colon();
      if (!colon.ok()) {
        r.leave();
        return colon;
      }
      T value{};
      auto st = Codec<T>::read_text(r, value);
      if (!st.ok()) {
        r.leave();
        return st;
      }
      out[key] = std::move(value);
    }
    r.leave();
    return r.end_object();
  }
  static Status read_value(const Json& v, std::map<std::string, T>& out) {
    if (!v.is_object()) return value_invalid_type(v, expecting());
    out.clear();
    for (auto it = v.begin(); it != v.end(); ++it) {
      T value{};
      ZARVO_TRY_STATUS(Codec<T>::read_value(it.value(), value));
      out[it.key()] = std::move(value);
    }
    return ok_status();
  }
  static Json to_value(const std::map<std::string, T>& v) {
    Json object = Json::object();
    for (const auto& [k, e] : v) object[k] = Codec<T>::to_value(e);
    return object;
  }
  static void write_text(std::string& out, const std::map<std::string, T>& v, int depth) {
    write_json_pretty(out, to_value(v), depth);
  }
  static void write_compact(std::string& out, const std::map<std::string, T>& v) {
    write_json_compact(out, to_value(v));
  }
};

// Enumerations named by text: "name" or the one-key object {"name": null}.
template <class E>
struct Codec<E, std::enable_if_t<EnumKind<E>>> {
  static std::string expecting() { return "variant identifier"; }
  static Status from_name(std::string_view name, E& out, std::string& error) {
    const auto names = variant_names(E{});
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        out = static_cast<E>(i);
        return ok_status();
      }
    }
    error = unknown_variant_text(name, names.data(), names.size());
    return Error{error};
  }
  static Status read_text(JsonReader& r, E& out) {
    std::string error;
    auto kind = r.peek_kind();
    if (kind == JsonPeek::String) {
      ZARVO_TRY_ASSIGN(std::string name, r.read_string());
      if (!from_name(name, out, error).ok()) return r.error(error);
      return ok_status();
    }
    if (kind == JsonPeek::Object) {
      r.advance();
      ZARVO_TRY_STATUS(r.enter());
      std::string name;
      auto more = r.next_key(true, name);
      Status st = more.ok() ? Status() : std::move(more).take_error();
      if (st.ok() && !*more) st = r.peek_error("expected value");
      if (st.ok()) st = r.expect_colon();
      if (st.ok() && !from_name(name, out, error).ok()) st = r.error(error);
      // A unit variant's value is null; anything else is a type error.
      if (st.ok()) st = r.peek_kind() == JsonPeek::Null ? r.read_literal("null") : r.invalid_type("unit");
      r.leave();
      if (!st.ok()) return st;
      return r.end_object();
    }
    return r.invalid_type(expecting());
  }
  static Status read_value(const Json& v, E& out) {
    std::string error;
    if (v.is_string()) return from_name(v.get<std::string>(), out, error);
    if (v.is_object() && v.size() == 1) {
      ZARVO_TRY_STATUS(from_name(v.begin().key(), out, error));
      if (!v.begin().value().is_null()) return value_invalid_type(v.begin().value(), "unit");
      return ok_status();
    }
    return value_invalid_type(v, expecting());
  }
  static std::string_view name_of(E v) { return variant_names(E{})[static_cast<size_t>(v)]; }
  static void write_text(std::string& out, E v, int) { write_json_string(out, name_of(v)); }
  static void write_compact(std::string& out, E v) { write_json_string(out, name_of(v)); }
  static Json to_value(E v) { return Json(std::string(name_of(v))); }
};

// ---------------------------------------------------------------------------
// Records.

template <RecordKind R>
constexpr size_t record_field_count() {
  return std::tuple_size_v<decltype(R::record_fields())>;
}

// The declared fields of a kind, one table per kind for the whole program. A
// static table in each function template that walks the fields would be one
// more copy for each caller's lambda and each field read, every copy's names
// relocated, and so written, as the program loads.
template <RecordKind R>
inline constexpr auto kRecordFields = R::record_fields();

template <RecordKind R>
constexpr bool record_all_defaults() {
  if constexpr (requires { R::record_defaults; }) return R::record_defaults;
  else return false;
}

// The body of one alternative of a tagged union declares the union's name in
// `record_variant_of`, so its texts read "struct variant Union::Alternative".
template <RecordKind R>
std::string record_expecting() {
  if constexpr (requires { R::record_variant_of; })
    return "struct variant " + std::string(R::record_variant_of) + "::" + std::string(R::record_name);
  else return "struct " + std::string(R::record_name);
}

template <class F, class Fn>
void for_each_field_impl(Fn&& fn, F&& fields) {
  std::apply([&](auto&... f) { (fn(f), ...); }, fields);
}

// Calls fn(field, index) for each declared field of R, in field order.
template <RecordKind R, class Fn>
void for_each_field(Fn&& fn) {
  size_t index = 0;
  std::apply([&](const auto&... f) { ((fn(f, index), ++index), ...); }, kRecordFields<R>);
}

// The declared keys and aliases of a kind, by field number, made once.
// `distinct`: no key or alias names two fields, so the first match found
// anywhere is the first in field order.
template <RecordKind R>
struct RecordKeyTable {
  std::array<std::string_view, record_field_count<R>()> keys{};
  std::array<std::string_view, record_field_count<R>()> aliases{};
  bool distinct = true;
};

template <RecordKind R>
const RecordKeyTable<R>& record_key_table() {
  static const RecordKeyTable<R> table = [] {
    RecordKeyTable<R> t;
    for_each_field<R>([&](const auto& f, size_t i) {
      t.keys[i] = f.key;
      t.aliases[i] = f.alias;
    });
    constexpr size_t n = record_field_count<R>();
    auto names_field = [&](std::string_view name, size_t j) {
      return t.keys[j] == name || (!t.aliases[j].empty() && t.aliases[j] == name);
    };
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        if (i != j && (names_field(t.keys[i], j) || (!t.aliases[i].empty() && names_field(t.aliases[i], j))))
          t.distinct = false;
    return t;
  }();
  return table;
}

// The key recognizer: the field number of `key`, or the field count (the
// ignore marker). Exact bytes; a declared alias names the same field.
// `expected` is where to look first: the writers put the members in field
// order, so the field after the last one read is most often the one.
template <RecordKind R>
size_t record_field_index(std::string_view key, size_t expected = 0) {
  constexpr size_t n = record_field_count<R>();
  const RecordKeyTable<R>& table = record_key_table<R>();
  if (table.distinct && expected < n && table.keys[expected] == key) return expected;
  for (size_t i = 0; i < n; ++i)
    if (table.keys[i] == key || (!table.aliases[i].empty() && table.aliases[i] == key)) return i;
  return n;
}

// The declared key of field number `index` (what errors name, also when the
// text used an alias).
template <RecordKind R>
std::string_view record_field_key(size_t index) {
  std::string_view key;
  for_each_field<R>([&](const auto& f, size_t i) {
    if (i == index) key = f.key;
  });
  return key;
}

// Reads one member as its field declares it. A number or a list of numbers
// marked kNullAsNan takes back the null that the writers put for a non-finite
// number, so whatever was written can be read again.
template <class F, class T>
Status read_member_text(JsonReader& r, const F& f, T& out) {
  if constexpr (std::is_same_v<T, double>) {
    if ((f.flags & kNullAsNan) && r.peek_kind() == JsonPeek::Null) {
      ZARVO_TRY_STATUS(r.read_literal("null"));
      out = std::numeric_limits<double>::quiet_NaN();
      return ok_status();
    }
  }
  if constexpr (std::is_same_v<T, std::vector<double>>) {
    if (f.flags & kNullAsNan) {
      std::vector<std::optional<double>> numbers;
      ZARVO_TRY_STATUS(read_text_as(r, numbers));
      out.clear();
      for (const auto& n : numbers) out.push_back(n ? *n : std::numeric_limits<double>::quiet_NaN());
      return ok_status();
    }
  }
  return read_text_as(r, out);
}
template <class F, class T>
Status read_member_value(const Json& v, const F& f, T& out) {
  if constexpr (std::is_same_v<T, double>) {
    if ((f.flags & kNullAsNan) && v.is_null()) {
      out = std::numeric_limits<double>::quiet_NaN();
      return ok_status();
    }
  }
  if constexpr (std::is_same_v<T, std::vector<double>>) {
    if (f.flags & kNullAsNan) {
      std::vector<std::optional<double>> numbers;
      ZARVO_TRY_STATUS(read_value_as(v, numbers));
      out.clear();
      for (const auto& n : numbers) out.push_back(n ? *n : std::numeric_limits<double>::quiet_NaN());
      return ok_status();
    }
  }
  return read_value_as(v, out);
}

// Reads the value of field number `index` of `record`: one call through the
// kind's table of member readers.
template <RecordKind R, size_t I>
Status read_field_text_at(JsonReader& r, R& record) {
  const auto& f = std::get<I>(kRecordFields<R>);
  return read_member_text(r, f, record.*(f.member));
}

template <RecordKind R, size_t... I>
constexpr auto field_text_readers(std::index_sequence<I...>) {
  return std::array<Status (*)(JsonReader&, R&), sizeof...(I)>{&read_field_text_at<R, I>...};
}

template <RecordKind R>
Status read_field_text(JsonReader& r, R& record, size_t index) {
  static constexpr auto readers = field_text_readers<R>(std::make_index_sequence<record_field_count<R>()>{});
  return readers[index](r, record);
}

template <RecordKind R>
Status read_field_value(const Json& v, R& record, size_t index) {
  Status result;
  for_each_field<R>([&](const auto& f, size_t i) {
    if (i == index) result = read_member_value(v, f, record.*(f.member));
  });
  return result;
}

template <class T>
constexpr bool missing_means_unset() {
  return IsOptional<T>::value || std::is_same_v<T, Json>;
}

// After an object was read: absent fields take their default, become unset,
// or fail with "missing field".
template <RecordKind R, size_t N>
std::optional<std::string> fill_absent_fields(R& record, const std::bitset<N>& seen) {
  std::optional<std::string> error;
  // Each field is visited once, so its default is swapped in: a copy would
  // compile every member type's copy in each reader, and an assignment the
  // destruction of the value it replaces. The record of defaults is made
  // only for a record that leaves out a member that takes one.
  std::optional<R> defaults;
  for_each_field<R>([&](const auto& f, size_t i) {
    if (error || seen[i]) return;
    using T = typename std::decay_t<decltype(f)>::Type;
    if ((f.flags & kDefault) || record_all_defaults<R>()) {
      if (!defaults) defaults.emplace();
      std::swap(record.*(f.member), (*defaults).*(f.member));
    } else if constexpr (missing_means_unset<T>()) {
      if (f.flags & kKeyRequired) error = "missing field `" + std::string(f.key) + "`";
      else record.*(f.member) = T{};
    } else {
      error = "missing field `" + std::string(f.key) + "`";
    }
  });
  return error;
}

template <RecordKind R>
std::string invalid_length_text(size_t index) {
  constexpr size_t n = record_field_count<R>();
  return "invalid length " + std::to_string(index) + ", expected " + record_expecting<R>() + " with " +
         std::to_string(n) + (n == 1 ? " element" : " elements");
}

template <RecordKind R>
Status read_record_object_text(JsonReader& r, R& record) {
  constexpr size_t n = record_field_count<R>();
  std::bitset<n == 0 ? 1 : n> seen;
  bool first = true;
  std::string_view key;
  std::string scratch;
  size_t expected = 0;
  while (true) {
    ZARVO_TRY_ASSIGN(bool more, r.next_key_view(first, key, scratch));
    if (!more) break;
    first = false;
    size_t index = record_field_index<R>(key, expected);
    if (index < n) {
      if (seen[index]) return r.error("duplicate field `" + std::string(record_field_key<R>(index)) + "`");
      ZARVO_TRY_STATUS(r.expect_colon());
      ZARVO_TRY_STATUS(read_field_text(r, record, index));
      seen.set(index);
      expected = index + 1;
    } else {
      ZARVO_TRY_STATUS(r.expect_colon());
      ZARVO_TRY_STATUS(r.skip_value());
    }
  }
  if (auto err = fill_absent_fields(record, seen)) return r.peek_error(*err);
  return ok_status();
}

template <RecordKind R>
Status read_record_positional_text(JsonReader& r, R& record) {
  Status result;
  bool first = true;
  bool ended = false;
  R defaults{};  // each field's default is swapped in once
  for_each_field<R>([&](const auto& f, size_t i) {
    if (!result.ok()) return;
    if (!ended) {
      auto more = r.next_element(first);
      if (!more.ok()) {
        result = std::move(more).take_error();
        return;
      }
      if (*more) {
        first = false;
        result = read_member_text(r, f, record.*(f.member));
        return;
      }
      ended = true;
    }
    if ((f.flags & kDefault) || record_all_defaults<R>()) std::swap(record.*(f.member), defaults.*(f.member));
    else result = r.error(invalid_length_text<R>(i));
  });
  return result;
}

// Reads one record from text: an object (members by key) or an array
// (members by position); anything else is the invalid-type failure.
template <RecordKind R>
struct Codec<R, std::enable_if_t<RecordKind<R>>> {
  static std::string expecting() { return record_expecting<R>(); }

  static Status read_text(JsonReader& r, R& out);

  static Status read_value(const Json& v, R& out);

  template <class F>
  static bool omitted(const F& f, const R& rec) {
    using T = typename F::Type;
    const auto& value = rec.*(f.member);
    if constexpr (IsOptional<T>::value) {
      if ((f.flags & kOmitUnset) && !value) return true;
    }
    if constexpr (IsVector<T>::value) {
      if ((f.flags & kOmitEmpty) && value.empty()) return true;
    }
    if constexpr (IsOptional<T>::value) {
      if constexpr (IsVector<typename T::value_type>::value) {
        if ((f.flags & kOmitEmpty) && value && value->empty()) return true;
      }
    }
    return false;
  }

  // The text form of one field value, with credentials protected.
  template <class F>
  static void write_field_text(std::string& out, const F& f, const R& rec, int depth) {
    using T = typename F::Type;
    const auto& value = rec.*(f.member);
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
      if (f.flags & kSecret) {
        if constexpr (std::is_same_v<T, std::string>) {
          write_json_string(out, protect_credential(value));
        } else {
          if (!value) out += "null";
          else write_json_string(out, protect_credential(*value));
        }
        return;
      }
    }
    if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, std::optional<Json>>) {
      if (!f.secret_keys.empty()) {
        if constexpr (std::is_same_v<T, Json>) {
          write_json_pretty(out, protect_credential_keys(value, f.secret_keys), depth);
        } else {
          if (!value) out += "null";
          else write_json_pretty(out, protect_credential_keys(*value, f.secret_keys), depth);
        }
        return;
      }
    }
    Codec<T>::write_text(out, value, depth);
  }

  static void write_text(std::string& out, const R& rec, int depth);

  static void write_members_compact(std::string& out, const R& rec, bool any);

  static void write_compact(std::string& out, const R& rec);

  static Json to_value(const R& rec);
};

// The members are defined outside the class, so they are not inline: a record
// kind that declares `extern template struct Codec<Kind>;` has them compiled
// only where it instantiates them, not in every file that reads or writes it.
template <RecordKind R>
Status Codec<R, std::enable_if_t<RecordKind<R>>>::read_text(JsonReader& r, R& out) {
  auto kind = r.peek_kind();
  if (kind == JsonPeek::Object) {
    r.advance();
    ZARVO_TRY_STATUS(r.enter());
    auto st = read_record_object_text(r, out);
    r.leave();
    if (!st.ok()) return st;
    return r.end_object();
  }
  if (kind == JsonPeek::Array) {
    r.advance();
    ZARVO_TRY_STATUS(r.enter());
    auto st = read_record_positional_text(r, out);
    r.leave();
    auto end = r.end_array();
    if (!st.ok()) return st;
    return end;
  }
  return r.invalid_type(expecting());
}

template <RecordKind R>
Status Codec<R, std::enable_if_t<RecordKind<R>>>::read_value(const Json& v, R& out) {
  constexpr size_t n = record_field_count<R>();
  if (v.is_object()) {
    std::bitset<n == 0 ? 1 : n> seen;
    for (auto it = v.begin(); it != v.end(); ++it) {
      size_t index = record_field_index<R>(it.key());
      if (index >= n) continue;
      if (seen[index]) return Error{"duplicate field `" + std::string(record_field_key<R>(index)) + "`"};
      ZARVO_TRY_STATUS(read_field_value(it.value(), out, index));
      seen.set(index);
    }
    if (auto err = fill_absent_fields(out, seen)) return Error{*err};
    return ok_status();
  }
  if (v.is_array()) {
    Status result;
    R defaults{};  // each field's default is swapped in once
    for_each_field<R>([&](const auto& f, size_t i) {
      if (!result.ok()) return;
      if (i < v.size()) {
        result = read_member_value(v[i], f, out.*(f.member));
      } else if ((f.flags & kDefault) || record_all_defaults<R>()) {
        std::swap(out.*(f.member), defaults.*(f.member));
      } else {
        result = Error{invalid_length_text<R>(i)};
      }
    });
    if (!result.ok()) return result;
    if (v.size() > n) return Error{"invalid length " + std::to_string(v.size()) + ", expected fewer elements in array"};
    return ok_status();
  }
  return value_invalid_type(v, expecting());
}

template <RecordKind R>
void Codec<R, std::enable_if_t<RecordKind<R>>>::write_text(std::string& out, const R& rec, int depth) {
  out.push_back('{');
  bool any = false;
  for_each_field<R>([&](const auto& f, size_t) {
    if (omitted(f, rec)) return;
    if (any) out.push_back(',');
    any = true;
    write_json_newline_indent(out, depth + 1);
    write_json_string(out, f.key);
    out += ": ";
    write_field_text(out, f, rec, depth + 1);
  });
  if (any) write_json_newline_indent(out, depth);
  out.push_back('}');
}

template <RecordKind R>
void Codec<R, std::enable_if_t<RecordKind<R>>>::write_members_compact(std::string& out, const R& rec, bool any) {
  for_each_field<R>([&](const auto& f, size_t) {
    if (omitted(f, rec)) return;
    if (any) out.push_back(',');
    any = true;
    write_json_string(out, f.key);
    out.push_back(':');
    using T = typename std::decay_t<decltype(f)>::Type;
    Codec<T>::write_compact(out, rec.*(f.member));
  });
}

template <RecordKind R>
void Codec<R, std::enable_if_t<RecordKind<R>>>::write_compact(std::string& out, const R& rec) {
  out.push_back('{');
  write_members_compact(out, rec, false);
  out.push_back('}');
}

template <RecordKind R>
Json Codec<R, std::enable_if_t<RecordKind<R>>>::to_value(const R& rec) {
  Json object = Json::object();
  for_each_field<R>([&](const auto& f, size_t) {
    if (omitted(f, rec)) return;
    using T = typename std::decay_t<decltype(f)>::Type;
    object[std::string(f.key)] = Codec<T>::to_value(rec.*(f.member));
  });
  return object;
}

// ---------------------------------------------------------------------------
// Entry points.

// Text form: the record in the pretty layout, starting at `depth`.
template <RecordKind R>
void write_record_text(std::string& out, const R& rec, int depth = 0) {
  Codec<R>::write_text(out, rec, depth);
}
template <RecordKind R>
std::string record_text(const R& rec) {
  std::string out;
  Codec<R>::write_text(out, rec, 0);
  return out;
}

// Value form: a Json object with the same members (keys sorted).
template <RecordKind R>
Json record_to_value(const R& rec) {
  return Codec<R>::to_value(rec);
}

// Value form for a reply whose members keep their declared order when
// written (`with_member_order`); only for a value written as it is.
template <RecordKind R>
Json record_to_ordered_value(const R& rec) {
  std::array<std::string_view, record_field_count<R>()> keys{};
  for_each_field<R>([&](const auto& f, size_t i) { keys[i] = f.key; });
  return with_member_order(Codec<R>::to_value(rec), keys);
}

// Entry form: one compact object, the tag member "type" first.
template <RecordKind R>
std::string record_entry_text(const R& rec, std::string_view tag) {
  std::string out = "{\"type\":";
  write_json_string(out, tag);
  Codec<R>::write_members_compact(out, rec, true);
  out.push_back('}');
  return out;
}
template <RecordKind R>
requires requires { R::record_entry_tag; }
std::string record_entry_text(const R& rec) { return record_entry_text(rec, R::record_entry_tag); }

// Reads one value of type T from a whole text (only whitespace may follow).
template <class T>
Result<T> read_json_text_as(std::string_view text) {
  JsonReader r(text);
  T out{};
  if (r.peek_kind() == JsonPeek::End) return r.error("EOF while parsing a value");
  ZARVO_TRY_STATUS(Codec<T>::read_text(r, out));
  ZARVO_TRY_STATUS(r.expect_end());
  return out;
}

// Reads one value of type T from a parsed value.
template <class T>
Result<T> read_json_value_as(const Json& value) {
  T out{};
  ZARVO_TRY_STATUS(Codec<T>::read_value(value, out));
  return out;
}

template <RecordKind R>
Result<R> read_record_text(std::string_view text) {
  return read_json_text_as<R>(text);
}
template <RecordKind R>
Result<R> read_record_value(const Json& value) {
  return read_json_value_as<R>(value);
}

// Pretty text of any declared type (records, lists of records, ...).
template <class T>
std::string to_pretty_text(const T& value) {
  std::string out;
  Codec<T>::write_text(out, value, 0);
  return out;
}
template <class T>
Json to_json_value(const T& value) {
  return Codec<T>::to_value(value);
}

// Visits every credential member of a record (kSecret strings), so loaders
// can turn protected values back into plain text.
template <RecordKind R, class Fn>
void for_each_secret_string(R& rec, Fn&& fn) {
  for_each_field<R>([&](const auto& f, size_t) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if constexpr (std::is_same_v<T, std::string>) {
      if (f.flags & kSecret) fn(rec.*(f.member));
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      if ((f.flags & kSecret) && rec.*(f.member)) fn(*(rec.*(f.member)));
    } else if constexpr (std::is_same_v<T, Json>) {
      if (!f.secret_keys.empty()) for_each_credential_key(rec.*(f.member), f.secret_keys, fn);
    } else if constexpr (std::is_same_v<T, std::optional<Json>>) {
      if (!f.secret_keys.empty() && rec.*(f.member)) for_each_credential_key(*(rec.*(f.member)), f.secret_keys, fn);
    }
  });
}

// Restores every protected credential of a record to plain text; plain values
// from older files stay as they are.
template <RecordKind R>
void restore_record_credentials(R& rec) {
  for_each_secret_string(rec, [](std::string& value) { value = restore_credential(value); });
}

}  // namespace zarvo
