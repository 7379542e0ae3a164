// The signed-in official store and the chat send line.
#include "support/official_chat_store.h"

#include "app_state/app_store.h"
#include "app_state/store_load.h"

namespace zarvo::testing {

void write_official_chat_store(const TempEnv& env, FakeProvider& provider, const std::function<void(AppStore&)>& edit) {
  provider.answer_only("/zarvo/v1/chat/completions");
  AppStore store = initial_app_store();
  const Json source = {{"id", "zarvo_official_auto"}, {"name", "Official"}, {"baseURL", ""}, {"model", "m"}};
  store.settings["ai_sources_json"] = Json::array({source}).dump();
  store.settings["default_ai_source_id"] = "zarvo_official_auto";
  store.settings["ai_model_routes_json"] =
      Json{{"chat", {{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "m"}}}}.dump();
  store.settings["zarvo_official_base_url"] = provider.origin();
  store.settings["zarvo_auth_session_json"] = Json{{"accessToken", "at"}, {"apiKey", "sk-e2e"}}.dump();
  if (edit) edit(store);
  write_file(env.app_data() / "zarvo-state.json", record_text(store));
}

std::string chat_send_line(int id, const std::string& session_id, const std::string& message) {
  const Json payload = {{"sessionId", session_id}, {"message", message}};
  return Json{{"id", id}, {"cmd", "ipc_send"}, {"args", {{"channel", "chat:send-message"}, {"payload", payload}}}}
             .dump() +
         "\n";
}

}  // namespace zarvo::testing
