// What the three batches check and set up before they write: the account id,
// the list's size, the account in the catalog, the platform (media and
// comments), the account folder and its sub-folder, and the batch time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_records.h"
#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

struct BatchKind {
  const char* list_key;
  bool check_platform;
};

struct BatchStart {
  AccountSummary account;
  // The account folder and its list's folder, held open beneath the
  // accounts root.
  HeldFolder folder;
  HeldFolder items;
  std::string now;
};

Result<BatchStart> start_account_batch(AppState& state, const std::string& account_id, const BatchKind& kind,
                                       size_t item_count, const std::optional<std::string>& platform);

// Sets `key` to `value` on the object unless it has the key.
void set_default_member(Json& object, const char* key, const std::string& value);

}  // namespace zarvo
