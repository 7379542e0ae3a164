// Internally tagged unions for the record layer: one JSON object whose tag
// member (usually "type") names the alternative and whose other members are
// that alternative's fields, or an array whose first element is the tag and
// whose other elements are the alternative's fields by position.
//
//   struct RuleExitCode {                  // one alternative: a record kind
//     std::optional<int32_t> expected;
//     static constexpr std::string_view record_name = "ExitCode";
//     static constexpr std::string_view record_variant_of = "Rule";
//     static constexpr std::string_view variant_tag = "exit_code";
//     static constexpr auto record_fields() { ... }
//   };
//   struct Rule {
//     std::variant<RuleExitCode, ...> body;
//     static constexpr std::string_view union_name = "Rule";
//     static constexpr std::string_view union_tag_key = "type";
//   };
//
// Reading (serde's internally tagged enums): the tag may stand anywhere among
// the keys; a missing tag is "missing field `type`", a tag given twice is
// "duplicate field `type`", a tag outside the list is "unknown variant". The
// alternative's own fields follow its record rules (an optional field with no
// default still needs its place in the array form), and the array form must
// hold exactly the alternative's fields after the tag. Any other JSON value
// fails with "expected internally tagged enum Rule".
// Writing: the tag member first, then the alternative's fields in order.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "records/record.h"

namespace zarvo {

template <class U>
concept TaggedUnionKind = requires(const U& u) {
  U::union_name;
  U::union_tag_key;
  u.body.index();
};

template <class V>
struct TaggedAlternatives;

template <class... Alts>
struct TaggedAlternatives<std::variant<Alts...>> {
  static constexpr size_t count = sizeof...(Alts);
  static constexpr std::array<std::string_view, count> tags{Alts::variant_tag...};
};

// Calls fn(std::integral_constant<size_t, I>) for the alternative number `index`.
template <size_t N, class Fn>
Status visit_alternative_index(size_t index, Fn&& fn) {
  Status result;
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((index == I ? (void)(result = fn(std::integral_constant<size_t, I>{})) : (void)0), ...);
  }
  (std::make_index_sequence<N>{});
  return result;
}

template <class U>
struct Codec<U, std::enable_if_t<TaggedUnionKind<U>>> {
  using Variant = decltype(U::body);
  using Alternatives = TaggedAlternatives<Variant>;

  static std::string expecting() { return "internally tagged enum " + std::string(U::union_name); }

  static std::string missing_tag_text() { return "missing field `" + std::string(U::union_tag_key) + "`"; }

  static Result<size_t> tag_index(std::string_view tag) {
    const auto& tags = Alternatives::tags;
    for (size_t i = 0; i < tags.size(); ++i)
      if (tags[i] == tag) return i;
    return Error{unknown_variant_text(tag, tags.data(), tags.size())};
  }

  // Reads alternative `index` from its fields: an object without the tag, or
  // the array of the elements after the tag.
  static Status read_body(size_t index, const Json& fields, U& out) {
    return visit_alternative_index<Alternatives::count>(index, [&](auto which) -> Status {
      using Alt = std::variant_alternative_t<decltype(which)::value, Variant>;
      constexpr size_t n = record_field_count<Alt>();
      if (fields.is_array() && fields.size() > n) return Error{invalid_length_text<Alt>(fields.size())};
      Alt body{};
      ZARVO_TRY_STATUS(Codec<Alt>::read_value(fields, body));
      out.body = std::move(body);
      return ok_status();
    });
  }

  static Status read_value(const Json& v, U& out) {
    if (v.is_object()) {
      auto tag = v.find(std::string(U::union_tag_key));
      if (tag == v.end()) return Error{missing_tag_text()};
      if (!tag->is_string()) return value_invalid_type(*tag, "variant identifier");
      ZARVO_TRY_ASSIGN(size_t index, tag_index(tag->template get<std::string>()));
      Json fields = v;
      fields.erase(std::string(U::union_tag_key));
      return read_body(index, fields, out);
    }
    if (v.is_array()) {
      if (v.empty()) return Error{missing_tag_text()};
      if (!v[0].is_string()) return value_invalid_type(v[0], "variant identifier");
      ZARVO_TRY_ASSIGN(size_t index, tag_index(v[0].template get<std::string>()));
      Json fields = Json::array();
      for (size_t i = 1; i < v.size(); ++i) fields.push_back(v[i]);
      return read_body(index, fields, out);
    }
    return value_invalid_type(v, expecting());
  }

  // From text the members are gathered first (the tag may come last), so the
  // alternative's failures are reported at the end of the union's value.
  static Status read_object_text(JsonReader& r, U& out) {
    std::optional<std::string> tag;
    Json fields = Json::object();
    std::set<std::string> repeated;
    bool first = true;
    std::string key;
    while (true) {
      ZARVO_TRY_ASSIGN(bool more, r.next_key(first, key));
      if (!more) break;
      first = false;
      ZARVO_TRY_STATUS(r.expect_colon());
      if (key == U::union_tag_key) {
        if (tag) return r.error("duplicate field `" + key + "`");
        if (r.peek_kind() != JsonPeek::String) return r.invalid_type("variant identifier");
        ZARVO_TRY_ASSIGN(tag, r.read_string());
        continue;
      }
      ZARVO_TRY_ASSIGN(Json value, r.read_value());
      if (fields.contains(key)) repeated.insert(key);
      fields[key] = std::move(value);
    }
    if (!tag) return r.peek_error(missing_tag_text());
    auto index = tag_index(*tag);
    if (!index.ok()) return r.error(index.error());
    // A key given twice counts only when the alternative has that field.
    Status repeat = visit_alternative_index<Alternatives::count>(*index, [&](auto which) -> Status {
      using Alt = std::variant_alternative_t<decltype(which)::value, Variant>;
      std::optional<std::string_view> twice;
      for_each_field<Alt>([&](const auto& f, size_t i) {
        for (const auto& k : repeated)
          if (!twice && record_field_index<Alt>(k) == i) twice = f.key;
      });
      if (twice) return r.error("duplicate field `" + std::string(*twice) + "`");
      return ok_status();
    });
    if (!repeat.ok()) return repeat;
    auto st = read_body(*index, fields, out);
    if (!st.ok()) return r.peek_error(st.error());
    return ok_status();
  }

  static Status read_array_text(JsonReader& r, U& out) {
    ZARVO_TRY_ASSIGN(bool any, r.next_element(true));
    if (!any) return r.peek_error(missing_tag_text());
    if (r.peek_kind() != JsonPeek::String) return r.invalid_type("variant identifier");
    ZARVO_TRY_ASSIGN(std::string tag, r.read_string());
    auto index = tag_index(tag);
    if (!index.ok()) return r.error(index.error());
    Json fields = Json::array();
    while (true) {
      ZARVO_TRY_ASSIGN(bool more, r.next_element(false));
      if (!more) break;
      ZARVO_TRY_ASSIGN(Json value, r.read_value());
      fields.push_back(std::move(value));
    }
    auto st = read_body(*index, fields, out);
    if (!st.ok()) return r.peek_error(st.error());
    return ok_status();
  }

  static Status read_text(JsonReader& r, U& out) {
    auto kind = r.peek_kind();
    if (kind != JsonPeek::Object && kind != JsonPeek::Array) return r.invalid_type(expecting());
    r.advance();
    ZARVO_TRY_STATUS(r.enter());
    auto st = kind == JsonPeek::Object ? read_object_text(r, out) : read_array_text(r, out);
    r.leave();
    if (!st.ok()) return st;
    return kind == JsonPeek::Object ? r.end_object() : r.end_array();
  }

  template <class Fn>
  static void with_body(const U& u, Fn&& fn) {
    std::visit([&](const auto& body) { fn(body, std::decay_t<decltype(body)>::variant_tag); }, u.body);
  }

  static void write_text(std::string& out, const U& u, int depth) {
    with_body(u, [&](const auto& body, std::string_view tag) {
      using Alt = std::decay_t<decltype(body)>;
      out.push_back('{');
      write_json_newline_indent(out, depth + 1);
      write_json_string(out, U::union_tag_key);
      out += ": ";
      write_json_string(out, tag);
      for_each_field<Alt>([&](const auto& f, size_t) {
        if (Codec<Alt>::omitted(f, body)) return;
        out.push_back(',');
        write_json_newline_indent(out, depth + 1);
        write_json_string(out, f.key);
        out += ": ";
        Codec<Alt>::write_field_text(out, f, body, depth + 1);
      });
      write_json_newline_indent(out, depth);
      out.push_back('}');
    });
  }

  static void write_compact(std::string& out, const U& u) {
    with_body(u, [&](const auto& body, std::string_view tag) {
      using Alt = std::decay_t<decltype(body)>;
      out += "{";
      write_json_string(out, U::union_tag_key);
      out.push_back(':');
      write_json_string(out, tag);
      Codec<Alt>::write_members_compact(out, body, true);
      out.push_back('}');
    });
  }

  static Json to_value(const U& u) {
    Json value;
    with_body(u, [&](const auto& body, std::string_view tag) {
      using Alt = std::decay_t<decltype(body)>;
      value = Codec<Alt>::to_value(body);
      value[std::string(U::union_tag_key)] = std::string(tag);
    });
    return value;
  }
};

}  // namespace zarvo
