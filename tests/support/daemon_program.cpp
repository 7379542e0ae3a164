#include "support/daemon_program.h"

#include "app_state/app_store.h"
#include "records/record.h"
#include "support/raw_http_client.h"

namespace zarvo::testing {

void enable_daemon_on_any_port(AppStore& store) {
  store.assistant_state.enabled = true;
  store.assistant_state.auto_start = true;
  store.assistant_state.port = 0;
}

bool write_daemon_home(const TempEnv& env) {
  AppStore store = initial_local_store();
  enable_daemon_on_any_port(store);
  write_file(env.app_data() / "zarvo-state.json", record_text(store));
  return true;
}

int wait_for_daemon_port(HeadlessSession& zarvo) {
  const std::string prefix = "assistant daemon listening on http://127.0.0.1:";
  Json line = zarvo.wait_for([&](const Json& l) {
    return l.value("event", "") == "assistant:daemon-log" && l["payload"].value("message", "").rfind(prefix, 0) == 0;
  });
  return line.is_object() ? std::stoi(line["payload"]["message"].get<std::string>().substr(prefix.size())) : 0;
}

DaemonProgram::DaemonProgram(const char* program) : zarvo(program) { port = wait_for_daemon_port(zarvo); }

namespace {

std::optional<std::filesystem::path> enter_home(const TempEnv& env,
                                                const std::function<void(const TempEnv&)>& prepare) {
  prepare(env);
  std::filesystem::path left = std::filesystem::current_path();
  std::filesystem::current_path(env.home());
  return left;
}

}  // namespace

DaemonProgram::DaemonProgram(const char* program, const std::function<void(const TempEnv&)>& prepare)
    : left_folder(enter_home(env, prepare)), zarvo(program) {
  std::filesystem::current_path(*left_folder);
  port = wait_for_daemon_port(zarvo);
}

std::string daemon_token(const TempEnv& env) {
  std::string text = read_file(env.app_data() / "assistant-daemon.token");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string DaemonProgram::token() const { return daemon_token(env); }

Json daemon_invoke(int port, const std::string& token, const std::string& channel, const Json& payload) {
  return raw_request(port, http_request("POST", "/api/ipc/invoke",
                                        json_compact_text(Json{{"channel", channel}, {"payload", payload}}),
                                        {{"Authorization", "Bearer " + token}}))
      .json();
}

}  // namespace zarvo::testing
