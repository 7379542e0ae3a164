// A server's resources and resource templates as the agent's resource tools
// report them, read from the items of "resources/list" and
// "resources/templates/list" answers.
#pragma once

#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

// name, title and description are trimmed and never blank; an absent
// optional text is written as null.
struct McpResourceInfo {
  std::string server_id;
  std::string server_name;
  std::string uri;
  std::optional<std::string> name;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;

  bool operator==(const McpResourceInfo&) const = default;

  static constexpr std::string_view record_name = "McpResourceInfo";
  template <class Self = McpResourceInfo>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("serverId", &R::server_id),
                      field("serverName", &R::server_name),
                      field("uri", &R::uri),
                      field("name", &R::name),
                      field("title", &R::title),
                      field("description", &R::description),
                      field("mimeType", &R::mime_type)};
  }
};

struct McpResourceTemplateInfo {
  std::string server_id;
  std::string server_name;
  std::string uri_template;
  std::optional<std::string> name;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;

  bool operator==(const McpResourceTemplateInfo&) const = default;

  static constexpr std::string_view record_name = "McpResourceTemplateInfo";
  template <class Self = McpResourceTemplateInfo>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("serverId", &R::server_id),
                      field("serverName", &R::server_name),
                      field("uriTemplate", &R::uri_template),
                      field("name", &R::name),
                      field("title", &R::title),
                      field("description", &R::description),
                      field("mimeType", &R::mime_type)};
  }
};

// None for an item without a text "uri" (an empty text is read).
std::optional<McpResourceInfo> parse_mcp_resource(const std::string& server_id, const std::string& server_name,
                                                  const Json& item);
// None for an item without a text "uriTemplate" (or, when that key is
// missing, "uri_template").
std::optional<McpResourceTemplateInfo> parse_mcp_resource_template(const std::string& server_id,
                                                                   const std::string& server_name, const Json& item);

}  // namespace zarvo
