// What the tests of the curl-streamed turns share: a temporary store with a
// workspace note, the scripted provider, the recorded events and a turn
// request for it, and a way to put a folder first on PATH.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/turn_loop_entry.h"
#include "app_state/app_state.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {

// The payloads of the runtime events of one type, in order.
inline std::vector<Json> runtime_events(RecordingSink& sink, const std::string& type) {
  std::vector<Json> out;
  for (const auto& e : sink.named("runtime:event")) {
    Json envelope = e.payload();
    if (envelope["eventType"] == type) out.push_back(envelope["payload"]);
  }
  return out;
}

// PATH with a folder first, restored afterwards.
class PathFirst {
 public:
  explicit PathFirst(const std::string& folder, bool only = false) {
    const char* old = std::getenv("PATH");
    saved_ = old ? old : "";
    ::setenv("PATH", (only ? folder : folder + ":" + saved_).c_str(), 1);
  }
  ~PathFirst() { ::setenv("PATH", saved_.c_str(), 1); }
  PathFirst(const PathFirst&) = delete;
  PathFirst& operator=(const PathFirst&) = delete;

 private:
  std::string saved_;
};

struct CurlTurnFixture {
  TempEnv env;
  std::unique_ptr<AppState> state = make_test_app_state(env, Json::object());
  FakeProvider provider;
  ScopedRecordingSink sink;

  CurlTurnFixture() { write_file(env.home() / ".zarvo" / "notes.md", "the notes' own words"); }

  // `settings` gives the protocol, model and key; the base URL is the provider's.
  TurnLoopRequest request(ResolvedModelSettings settings, const std::string& session, const std::string& mode) {
    TurnLoopRequest r;
    r.app = state.get();
    r.session_id = session;
    r.settings = std::move(settings);
    r.user_message = "read my notes";
    r.runtime_mode = mode;
    return r;
  }
  Json body(size_t i) const { return provider.requests().at(i).json(); }
};

}  // namespace zarvo::testing
