// A test home with chat sessions saved the way an earlier run leaves them
// (the sessions index and one ".jsonl" file each), and an application state
// loaded from it, so the sessions' rows are on disk and not in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "records/chat_records.h"
#include "support/temp_env.h"

namespace zarvo::testing {

struct SavedSession {
  std::string id;
  std::string title;
  std::string updated_at;
  int messages = 0;
};

// The message `n` (from 0) of a saved session: user and assistant in turn.
ChatMessageRecord saved_message(const std::string& session_id, int n);

// Writes the store file, the index and the sessions' files into the home.
void write_saved_sessions(const TempEnv& env, const std::vector<SavedSession>& sessions,
                          Json settings = Json::object());

// The state a start-up loads from the home.
std::unique_ptr<AppState> load_saved_state(const TempEnv& env);

}  // namespace zarvo::testing
