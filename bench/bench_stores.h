// The large stores the benchmarks measure: many chat sessions with their
// messages, each session's history whole in the store.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app_state/app_store.h"
#include "app_state/session_store.h"
#include "app_state/store_load.h"

namespace zarvo {

// A store of one space, "default", whose workspace is `dir`/"workspace".
inline std::unique_ptr<AppStore> store_with_one_space(const std::filesystem::path& dir) {
  auto store = std::make_unique<AppStore>();
  store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
  store->active_space_id = "default";
  store->settings = Json{{"workspace_dir", (dir / "workspace").string()}};
  return store;
}

inline AppStore store_with_sessions(int sessions, int messages_per_session) {
  AppStore s = initial_app_store();
  for (int i = 0; i < sessions; ++i) {
    ChatSessionRecord c;
    c.id = "session-" + std::to_string(1700000000000LL + i);
    c.title = "会话标题 " + std::to_string(i);
    c.created_at = std::to_string(1700000000000LL + i);
    c.updated_at = c.created_at;
    c.metadata = Json{{"workingDirectory", "/tmp"}, {"advisorId", "a1"}};
    for (int m = 0; m < messages_per_session; ++m) {
      ChatMessageRecord msg;
      msg.id = "message-" + std::to_string(i) + "-" + std::to_string(m);
      msg.session_id = c.id;
      msg.role = m % 2 ? "assistant" : "user";
      msg.content = "这是一条用于基准测试的消息内容，带有一些英文 words and numbers 12345.";
      msg.created_at = std::to_string(1700000000000LL + m);
      s.chat_messages.push_back(std::move(msg));
    }
    // Made in this run: the store holds each session's whole history.
    mark_session_records_whole(s, c.id);
    s.chat_sessions.push_back(std::move(c));
  }
  return s;
}

}  // namespace zarvo
