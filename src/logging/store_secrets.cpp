// The store's credentials handed to the redaction registry.
#include "logging/store_secrets.h"

namespace zarvo {

void register_store_secrets(const AppStore& store) {
  register_record_secrets(store.assistant_state);
  for (const WechatOfficialBindingRecord& binding : store.wechat_official_bindings) register_record_secrets(binding);
  for (const McpServerRecord& server : store.mcp_servers) register_secrets_in(to_json_value(server));
}

}  // namespace zarvo
