// The installed creator account hooks, behind a lock of their own.
#include "knowledge/creator_account_hooks.h"

#include <utility>

#include "core/installed_hook.h"

namespace zarvo {

namespace {

InstalledHook<CreatorAccountHooks>& installed_hooks() {
  // Never destroyed: a transcription finishing at exit may still ask.
  static auto* hook = new InstalledHook<CreatorAccountHooks>();
  return *hook;
}

CreatorAccountHooks current_hooks() { return installed_hooks().current(); }

}  // namespace

void install_creator_account_hooks(CreatorAccountHooks hooks) { installed_hooks().install(std::move(hooks)); }

void sync_note_to_creator_accounts(AppState& state, const std::string& note_id, const Json& note,
                                   const std::optional<std::string>& transcript,
                                   const std::optional<std::string>& error) {
  CreatorAccountHooks hooks = current_hooks();
  if (hooks.note_transcribed) hooks.note_transcribed(state, note_id, note, transcript, error);
}

Json creator_account_bindings(AppState& state) {
  CreatorAccountHooks hooks = current_hooks();
  return hooks.platform_bindings ? hooks.platform_bindings(state) : Json::object();
}

}  // namespace zarvo
