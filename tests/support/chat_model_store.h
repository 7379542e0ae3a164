// A chat through the headless program against a scripted model server: the
// store whose chat model is that server, with one titled session, and the
// "chat:send-message" line sent to the program.
#pragma once

#include <filesystem>
#include <string>

#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo::testing {

struct ChatModelStore {
  std::string endpoint;
  std::string api_key;
  std::string model;
  std::string session_id;  // empty: no session is stored
};

// Writes the store file into the test's data folder; answers the workspace
// root the store resolves to.
std::filesystem::path write_chat_model_store(const TempEnv& env, const ChatModelStore& store);

// Runs `program --headless` with one "chat:send-message" for the session
// until the program has finished the turn and exited.
HeadlessRun send_chat_message(const char* program, const std::string& session_id, const std::string& text);

}  // namespace zarvo::testing
