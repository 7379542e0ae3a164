// Reading resource items. A key present with the wrong type does not fall
// back to its other spelling.
#include "mcp/mcp_resource_info.h"

#include "helpers/json_members.h"

namespace zarvo {

namespace {

// The value of `key`, else of `fallback` when `key` is missing; a text only.
std::optional<std::string> text_of_either(const Json& item, std::string_view key, std::string_view fallback) {
  auto it = item.find(key);
  if (it == item.end()) it = item.find(fallback);
  if (it == item.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

template <class Info>
std::optional<Info> parse_item(const std::string& server_id, const std::string& server_name, const Json& item,
                               std::string_view address_key, std::string_view address_fallback,
                               std::string Info::*address) {
  if (!item.is_object()) return std::nullopt;
  auto text = text_of_either(item, address_key, address_fallback);
  if (!text) return std::nullopt;
  Info info;
  info.server_id = server_id;
  info.server_name = server_name;
  info.*address = std::move(*text);
  info.name = json_non_empty_string(item, "name");
  info.title = json_non_empty_string(item, "title");
  info.description = json_non_empty_string(item, "description");
  info.mime_type = text_of_either(item, "mimeType", "mime_type");
  return info;
}

}  // namespace

std::optional<McpResourceInfo> parse_mcp_resource(const std::string& server_id, const std::string& server_name,
                                                  const Json& item) {
  // "uri" has no other spelling: the fallback key is the same.
  return parse_item<McpResourceInfo>(server_id, server_name, item, "uri", "uri", &McpResourceInfo::uri);
}

std::optional<McpResourceTemplateInfo> parse_mcp_resource_template(const std::string& server_id,
                                                                   const std::string& server_name, const Json& item) {
  return parse_item<McpResourceTemplateInfo>(server_id, server_name, item, "uriTemplate", "uri_template",
                                             &McpResourceTemplateInfo::uri_template);
}

}  // namespace zarvo
