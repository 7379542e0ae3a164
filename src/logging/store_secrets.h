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
// official account's secret, an MCP server's credential-named variables and
// its authentication.
void register_store_secrets(const AppStore& store);

// One record's credentials: its secret members and protected keys.
template <RecordKind R>
void register_record_secrets(R record) {
  for_each_secret_string(record, [](std::string& value) { register_secret_value(value); });
}

}  // namespace zarvo
