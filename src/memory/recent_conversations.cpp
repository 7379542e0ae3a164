// Recent conversations: the messages are grouped by session in one pass over
// the message list, keeping at most six per session.
#include "memory/recent_conversations.h"

#include <algorithm>
#include <unordered_map>

#include "helpers/error_text.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"

namespace zarvo {

namespace {

constexpr size_t kConversations = 5;
constexpr size_t kMessagesPerConversation = 6;
constexpr size_t kMessageChars = 180;

}  // namespace

std::optional<RecentConversation> conversation_context_type(const ChatSessionRecord& session) {
  if (session.id.starts_with("context-session:")) return std::nullopt;
  std::string context_type = "unknown";
  if (session.metadata)
    if (auto type = json_non_empty_string(*session.metadata, "contextType")) context_type = *type;
  const std::string lower = text_ascii_lower(context_type);
  if (lower == "chatroom-advisor" || lower == "diagnostics" || lower == "file") return std::nullopt;
  return RecentConversation{&session, context_type};
}

int64_t parse_i64_or_zero(std::string_view text) { return parse_optional_i64(std::string(text)).value_or(0); }

std::vector<Json> build_recent_conversations(const std::vector<ChatSessionRecord>& sessions,
                                             const std::vector<ChatMessageRecord>& messages) {
  std::vector<std::pair<int64_t, RecentConversation>> kept;
  for (const auto& session : sessions)
    if (auto candidate = conversation_context_type(session))
      kept.emplace_back(parse_i64_or_zero(session.updated_at), std::move(*candidate));
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  // Only the sessions that can still be shown collect messages.
  std::unordered_map<std::string, std::vector<const ChatMessageRecord*>> first_messages;
  for (const auto& [time, conversation] : kept)
    first_messages.emplace(conversation.session->id, std::vector<const ChatMessageRecord*>{});
  for (const auto& message : messages) {
    auto it = first_messages.find(message.session_id);
    if (it != first_messages.end() && it->second.size() < kMessagesPerConversation) it->second.push_back(&message);
  }

  std::vector<Json> out;
  for (const auto& [time, conversation] : kept) {
    if (out.size() >= kConversations) break;
    const auto& picked = first_messages[conversation.session->id];
    if (picked.empty()) continue;
    Json list = Json::array();
    for (const ChatMessageRecord* message : picked)
      list.push_back(Json{{"role", message->role},
                          {"content", truncate_with_ellipsis(message->content, kMessageChars)},
                          {"timestamp", message->created_at}});
    out.push_back(Json{{"sessionId", conversation.session->id},
                       {"title", conversation.session->title},
                       {"updatedAt", conversation.session->updated_at},
                       {"contextType", conversation.context_type},
                       {"messageCount", list.size()},
                       {"messages", std::move(list)}});
  }
  return out;
}

}  // namespace zarvo
