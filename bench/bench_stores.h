// The large stores the benchmarks measure: many chat sessions with their
// messages, each session's history whole in the store; many finished agent
// runs with their events and log lines.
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

// `runs` finished chat runs as a turn leaves them: four events and three log
// lines each, in time order.
inline AppStore store_with_finished_runs(int runs) {
  AppStore s = initial_app_store();
  for (int i = 0; i < runs; ++i) {
    int64_t at = 1700000000000LL + i * 10;
    AgentRunRecord run;
    run.id = "agent-run-" + std::to_string(at);
    run.session_id = "session-" + std::to_string(i % 500);
    run.root_run_id = run.id;
    run.runtime_mode = "default";
    run.source = "chat";
    run.status = "completed";
    run.progress.phase = "completed";
    run.progress.message = "chat response completed";
    run.input_summary = "帮我写一份春季新品的发布计划，第 " + std::to_string(i) + " 轮";
    run.output_summary = "chat response completed";
    run.metadata = Json{{"requestId", "chat:send:" + run.id},
                        {"channel", "chat:send-message"},
                        {"hasAttachment", false},
                        {"knowledgeReferenceCount", 0},
                        {"assetReferenceCount", 0}};
    run.created_at = at;
    run.started_at = at;
    run.updated_at = at + 5;
    run.completed_at = at + 5;
    const char* types[] = {"queued", "started", "progress", "completed"};
    const char* phases[] = {"queued", "starting", "responding", "completed"};
    const char* messages[] = {"agent run queued", "agent run started", "agent loop running", "chat response completed"};
    for (int e = 0; e < 4; ++e) {
      AgentRunEventRecord event;
      event.id = at + e;
      event.run_id = run.id;
      event.event_type = types[e];
      event.phase = phases[e];
      event.message = messages[e];
      if (e == 3) event.payload = Json{{"status", "completed"}, {"error", nullptr}};
      event.created_at = at + e;
      s.agent_run_events.push_back(std::move(event));
    }
    for (int l = 0; l < 3; ++l) {
      AgentRunLogRecord line;
      line.id = at + l;
      line.run_id = run.id;
      line.level = "info";
      line.message = l == 0 ? "agent run queued" : l == 1 ? "agent run started" : "chat response completed";
      line.created_at = at + l;
      s.agent_run_logs.push_back(std::move(line));
    }
    s.agent_runs.push_back(std::move(run));
  }
  return s;
}

}  // namespace zarvo
