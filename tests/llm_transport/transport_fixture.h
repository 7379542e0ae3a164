// What the transport tests share: an application state with a chat runtime,
// settings pointing at a fake provider, and hooks that record the pauses
// between attempts instead of sleeping.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "app_state/app_state.h"
#include "llm_transport/chat_runtime_entries.h"
#include "llm_transport/json_request.h"
#include "llm_transport/request_hooks.h"
#include "llm_transport/stream_request.h"
#include "support/fake_provider.h"

namespace zarvo::testing {

struct TransportFixture {
  AppState state;
  FakeProvider provider;
  std::shared_ptr<std::vector<std::chrono::milliseconds>> pauses =
      std::make_shared<std::vector<std::chrono::milliseconds>>();

  TransportFixture() { state.chat_runtime_state = std::make_shared<ChatRuntimeState>(); }

  // A model name per test keeps the process-wide HTTP/1.1 memory apart.
  ResolvedModelSettings settings(const std::string& model) const {
    ResolvedModelSettings s;
    s.protocol = "openai";
    s.base_url = provider.base_url();
    s.model = model;
    s.api_key = "sk-test-key";
    return s;
  }

  OpenAiRequestHooks hooks() const {
    OpenAiRequestHooks h;
    auto recorded = pauses;
    h.sleep = [recorded](std::chrono::milliseconds delay) { recorded->push_back(delay); };
    h.on_401 = [](const std::string&, const std::optional<std::string>&,
                  std::string_view) -> Result<std::optional<std::string>> { return std::optional<std::string>(); };
    return h;
  }

  // A request of each kind for the model, with the hooks above.
  OpenAiJsonRequest json_request(const std::string& model) {
    OpenAiJsonRequest r;
    r.state = &state;
    r.settings = settings(model);
    r.body = {{"model", model}, {"messages", Json::array()}};
    r.hooks = hooks();
    return r;
  }

  OpenAiStreamRequest stream_request(const std::string& model, std::optional<std::string> session = "s-1") {
    OpenAiStreamRequest r;
    r.state = &state;
    r.session_id = std::move(session);
    r.runtime_mode = "chat";
    r.settings = settings(model);
    r.body = {{"model", model}, {"stream", true}, {"messages", Json::array()}};
    r.hooks = hooks();
    return r;
  }

  void request_cancel(const std::string& session_id) { (void)end_chat_runtime_entry(state, session_id); }
};

}  // namespace zarvo::testing
