// The scripted chat store and the send line of the headless chat tests.
#include "support/chat_model_store.h"

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "support/official_chat_store.h"

namespace zarvo::testing {

std::filesystem::path write_chat_model_store(const TempEnv& env, const ChatModelStore& model) {
  AppStore store = initial_local_store();
  store.settings["api_endpoint"] = model.endpoint;
  store.settings["api_key"] = model.api_key;
  store.settings["model_name"] = model.model;
  if (!model.session_id.empty())
    store.chat_sessions.push_back(
        ChatSessionRecord{.id = model.session_id, .title = "t", .created_at = "1", .updated_at = "2"});
  write_file(env.app_data() / "zarvo-state.json", record_text(store));
  return active_space_workspace_root(store.settings, store.active_space_id).value();
}

HeadlessRun send_chat_message(const char* program, const std::string& session_id, const std::string& text) {
  return run_headless(program, chat_send_line(1, session_id, text));
}

}  // namespace zarvo::testing
