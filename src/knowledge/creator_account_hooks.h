// What the knowledge base asks of the creator platform accounts, which sit
// beside it and build on it: a note's transcription outcome carried to the
// imported posts it belongs to, and the platforms the accounts bind for the
// import status. The accounts install both at start-up; until then a note
// reaches no account and no platform is bound by one.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct CreatorAccountHooks {
  // After a transcript was saved (`transcript`) or a transcription failed
  // for good (`error`); its outcome is the accounts' own.
  std::function<void(AppState& state, const std::string& note_id, const Json& note,
                     const std::optional<std::string>& transcript, const std::optional<std::string>& error)>
      note_transcribed;
  // One binding per platform, an object keyed by platform id.
  std::function<Json(AppState& state)> platform_bindings;
};

// Replaces the process-wide hooks (empty members remove them).
void install_creator_account_hooks(CreatorAccountHooks hooks);

void sync_note_to_creator_accounts(AppState& state, const std::string& note_id, const Json& note,
                                   const std::optional<std::string>& transcript,
                                   const std::optional<std::string>& error);

// The installed bindings, else an empty object.
Json creator_account_bindings(AppState& state);

}  // namespace zarvo
