// The store a finished official sign-in leaves, with the scripted model
// provider as the official service, for tests that send chat messages to
// `zarvo --headless`; and the request line of such a message.
#pragma once

#include <string>

#include "support/fake_provider.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// Writes the test home's store file: the official source as default, the chat
// route on it with model "m", the provider's origin as the official address
// and a signed-in session with API key "sk-e2e".
void write_official_chat_store(const TempEnv& env, const FakeProvider& provider);

// The "chat:send-message" request line with this id, session and message.
std::string chat_send_line(int id, const std::string& session_id, const std::string& message);

}  // namespace zarvo::testing
