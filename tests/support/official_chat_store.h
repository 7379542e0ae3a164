// The store a finished official sign-in leaves, with the scripted model
// provider as the official service, for tests that send chat messages to
// `zarvo --headless`; and the request line of such a message.
#pragma once

#include <functional>
#include <string>

#include "support/fake_provider.h"
#include "support/temp_env.h"

namespace zarvo {
struct AppStore;
}

namespace zarvo::testing {

// Writes the test home's store file: the official source as default, the chat
// route on it with model "m", the provider's origin as the official address
// and a signed-in session with API key "sk-e2e". The provider answers only
// the chat endpoint from then on. `edit`, when given, adds to the store
// (sessions, runs) before it is written.
void write_official_chat_store(const TempEnv& env, FakeProvider& provider,
                               const std::function<void(AppStore&)>& edit = {});

// The "chat:send-message" request line with this id, session and message.
std::string chat_send_line(int id, const std::string& session_id, const std::string& message);

}  // namespace zarvo::testing
