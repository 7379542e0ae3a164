// Reply publication after a generation.
#include "chat/session_title_event.h"

#include "app_state/store_access.h"
#include "events/runtime_events.h"
#include "session/chat_session_context.h"

namespace zarvo {

std::string_view generation_plan_text(ChatGenerationKind kind) {
  switch (kind) {
    case ChatGenerationKind::ChatSend: return "正在分析输入并生成回答。";
    case ChatGenerationKind::RuntimeQuery: return "正在规划并调用模型生成响应。";
    case ChatGenerationKind::SessionBridge: return "正在处理会话桥接消息。";
    case ChatGenerationKind::AssistantDaemon: return "正在处理助手守护消息。";
    case ChatGenerationKind::TorvaneRun: return "正在执行 Torvane 运行。";
    case ChatGenerationKind::WanderBrainstorm: return "正在生成漫步选题结果。";
  }
  return "正在分析输入并生成回答。";
}

Status emit_session_title_updated(AppState& state, const ChatGenerationResult& result, ChatGenerationKind kind) {
  ZARVO_TRY_ASSIGN(std::string context_type, with_store(state, [&](const AppStore& store) {
                     return session_context_type(store, result.session_id);
                   }));
  if (!result.streamed) {
    std::optional<std::pair<std::string, std::string>> title;
    if (result.title_update) title.emplace(result.title_update->session_id, result.title_update->title);
    replay_reply_as_runtime_events(state, result.session_id, result.response, std::string(generation_plan_text(kind)),
                                   context_type, std::move(title));
    return ok_status();
  }
  if (result.title_update)
    emit_runtime_checkpoint(state, std::nullopt, result.title_update->session_id, "chat.session_title_updated",
                            "session title updated",
                            Json{{"sessionId", result.title_update->session_id},
                                 {"title", result.title_update->title}});
  return ok_status();
}

}  // namespace zarvo
