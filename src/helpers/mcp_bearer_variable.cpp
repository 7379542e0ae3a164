// Finding an MCP server's bearer token by the variable its record names.
#include "helpers/mcp_bearer_variable.h"

#include <cstdlib>

#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> mcp_bearer_token_variable(const McpServerRecord& record) {
  if (!record.oauth.is_object()) return std::nullopt;
  const Json* setting = nullptr;
  const Json::json_pointer nested("/zarvo/bearerTokenEnvVar");
  if (record.oauth.contains(nested)) setting = &record.oauth.at(nested);
  else if (auto it = record.oauth.find("bearerTokenEnvVar"); it != record.oauth.end()) setting = &*it;
  if (!setting || !setting->is_string()) return std::nullopt;
  std::string name = trim_text(setting->get<std::string>());
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> mcp_bearer_token_value(const McpServerRecord& record) {
  std::optional<std::string> name = mcp_bearer_token_variable(record);
  if (!name) return std::nullopt;
  const char* value = std::getenv(name->c_str());
  if (!value) return std::nullopt;
  std::string token = trim_text(value);
  if (token.empty()) return std::nullopt;
  return token;
}

}  // namespace zarvo
