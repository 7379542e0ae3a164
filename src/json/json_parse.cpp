// Bounded parsing through the parser's event interface: the tree builder
// counts open arrays and objects and stops at the budget, and a fault is kept
// as a value instead of thrown.
#include "json/json_parse.h"

#include <optional>
#include <string>

#include "json/json_plain_parse.h"

namespace zarvo {

namespace {

class BoundedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  explicit BoundedTreeBuilder(Json& root) : Base(root, false) {}

  // The parser calls these on this type (it is a template over the builder),
  // so hiding the base's members is enough.
  bool start_object(std::size_t len) { return enter() && Base::start_object(len); }
  bool start_array(std::size_t len) { return enter() && Base::start_array(len); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& fault) {
    if (message_.empty()) message_ = fault.what();
    return false;
  }

  const std::string& message() const { return message_; }

 private:
  bool enter() {
    if (++depth_ <= kJsonNestingBudget) return true;
    message_ = json_too_deep_text();
    return false;
  }

  size_t depth_ = 0;
  std::string message_;
};

}  // namespace

std::string json_too_deep_text() { return "JSON nested deeper than " + std::to_string(kJsonNestingBudget) + " levels"; }

Result<Json> parse_bounded_json(std::string_view text) {
  // Most texts are plain JSON, read at once; the full parser decides the rest.
  if (std::optional<Json> plain = parse_plain_json(text)) return std::move(*plain);
  Json root;
  BoundedTreeBuilder builder(root);
  bool parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
  if (!parsed) return Error{builder.message().empty() ? std::string("parse error") : builder.message()};
  return root;
}

}  // namespace zarvo
