// Outside JSON read through the parser's event interface, so that a fault is
// reported as a value instead of thrown.
#include "http_utils/outside_json.h"

#include <string>

namespace zarvo {

namespace {

// The parser's own tree builder with exceptions off; the first fault's
// message is kept instead of thrown.
class TreeKeepingFault : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  explicit TreeKeepingFault(Json& root) : nlohmann::detail::json_sax_dom_parser<Json>(root, false) {}

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& fault) {
    if (message_.empty()) message_ = fault.what();
    return false;
  }

  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace

Result<Json> parse_outside_json(std::string_view text) {
  Json root;
  TreeKeepingFault builder(root);
  bool parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
  if (!parsed) return Error{builder.message().empty() ? std::string("parse error") : builder.message()};
  return root;
}

}  // namespace zarvo
