// The store's credentials handed to the redaction registry.
#include "logging/store_secrets.h"

#include "helpers/mcp_bearer_variable.h"

namespace zarvo {

void register_store_secrets(const AppStore& store) {
  register_record_secrets(store.assistant_state);
  for (const WechatOfficialBindingRecord& binding : store.wechat_official_bindings) register_record_secrets(binding);
  for (const McpServerRecord& server : store.mcp_servers) register_mcp_server_secrets(server);
}

void register_mcp_server_secrets(const McpServerRecord& server) {
  register_secrets_in(to_json_value(server));
  // A server's environment is handed to it alone, so each value is taken for
  // a secret: "API_AUTH" or "SERVICE_CREDENTIALS" says nothing of its form.
  if (server.env)
    for (const auto& [name, value] : *server.env) register_secret_value(value);
  if (std::optional<std::string> token = mcp_bearer_token_value(server)) register_secret_value(*token);
}

}  // namespace zarvo
