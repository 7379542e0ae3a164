// The credentials the store holds, known to the redaction by their values as
// the settings' are: handed to the registry once the store is loaded, and
// for a record saved later, where it is saved. Whatever a credential's form,
// no log line, report or bundle then shows it.
#pragma once

#include <string>

#include "app_state/app_store.h"
#include "logging/redaction_registry.h"
#include "records/record.h"

namespace zarvo {

// A chat channel's secrets and tokens (the assistant's record), a WeChat
// official account's secret, and each MCP server's secrets.
void register_store_secrets(const AppStore& store);

// What an MCP server's record holds or names as its secrets, whatever the
// names it gives them: the value of every variable of its environment, its
// credential-named members, and the bearer token, the value of the variable
// of this process its record names. For a server that joins or changes in
// the store, where it does.
void register_mcp_server_secrets(const McpServerRecord& server);

// One record's credentials: its secret members and protected keys.
template <RecordKind R>
void register_record_secrets(R record) {
  for_each_secret_string(record, [](std::string& value) { register_secret_value(value); });
}

}  // namespace zarvo
