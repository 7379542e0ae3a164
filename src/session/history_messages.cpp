// Dialog messages, message values, provider messages and the memory section.
#include "session/history_messages.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app_state/session_file_names.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "memory/long_term_memory.h"
#include "records/chat_records.h"

namespace zarvo {

namespace {

bool is_dialog_role(const std::string& role) { return role == "user" || role == "assistant"; }

// The runtime's own notices, sent as user turns; they must not come back to
// the model as history. The first is matched whole, the others as openings.
constexpr std::string_view kToolBudgetNotice =
    "你已经用完本次会话允许的工具轮次预算。不要继续调用工具；基于已有上下文和工具结果直接完成最终答复，如果仍有缺口，请明确指出缺口。";
constexpr auto kNoticeOpenings = std::to_array<std::string_view>({
    "系统状态更新：以下技能已激活并写入当前会话：",
    "系统状态更新：以下技能已激活并加入当前轮上下文：",
    "当前写稿工程已创建并绑定为 `",
    "你刚才发送了空的 `workflow` 调用",
    "当前任务是执行型创作任务，不要先输出计划、承诺或阶段说明。",
    "当前任务还没有完成这些必需动作：",
});

bool is_injected_notice(std::string_view text) {
  if (text == kToolBudgetNotice) return true;
  for (std::string_view opening : kNoticeOpenings) {
    if (starts_with(text, opening)) return true;
  }
  return false;
}

// A member read through its key, or through the fallback key only when the
// first is absent (a present value of the wrong type hides the fallback).
const Json* member_or_fallback(const Json& object, const char* key, const char* fallback) {
  auto it = object.find(key);
  if (it == object.end()) it = object.find(fallback);
  return it == object.end() ? nullptr : &*it;
}

constexpr size_t kAssetRefsRead = 12;

// "Referenced assets …" lines for the usable references; empty when none.
std::string asset_note(const Json& value) {
  auto metadata = value.find("metadata");
  if (metadata == value.end() || !metadata->is_object()) return {};
  auto refs = metadata->find("explicitAssetRefs");
  if (refs == metadata->end() || !refs->is_array()) return {};
  std::string lines;
  size_t number = 0;
  for (size_t i = 0; i < refs->size() && i < kAssetRefsRead; ++i) {
    const Json& ref = (*refs)[i];
    if (!ref.is_object()) continue;
    auto id = opt_json_trimmed_string(member_or_fallback(ref, "assetId", "id"));
    if (!id) continue;
    auto name = opt_json_trimmed_string(member_or_fallback(ref, "name", "title"));
    lines += "\n" + std::to_string(++number) + ". name: " + (name ? *name : std::string("未命名资产")) + "; id: " + *id;
  }
  if (number == 0) return {};
  return "Referenced assets from this user message:\n"
         "- These are resolved asset-library selections originally made with `@`." +
         lines;
}

}  // namespace

std::vector<ChatMessageRecord> collect_session_dialog_messages(const std::vector<ChatMessageRecord>& messages,
                                                               const std::string& session_id) {
  std::vector<ChatMessageRecord> out;
  for (const ChatMessageRecord& message : messages) {
    if (message.session_id == session_id && is_dialog_role(message.role)) out.push_back(message);
  }
  return out;
}

std::vector<std::reference_wrapper<const ChatMessageRecord>> session_dialog_message_refs(
    const std::vector<ChatMessageRecord>& messages, const std::string& session_id) {
  std::vector<std::reference_wrapper<const ChatMessageRecord>> out;
  for (const ChatMessageRecord& message : messages) {
    if (message.session_id == session_id && is_dialog_role(message.role)) out.emplace_back(message);
  }
  return out;
}

std::vector<std::reference_wrapper<const ChatMessageRecord>> sorted_session_dialog_refs(
    const std::vector<ChatMessageRecord>& messages, const std::string& session_id) {
  auto dialog = session_dialog_message_refs(messages, session_id);
  std::stable_sort(dialog.begin(), dialog.end(), [](const ChatMessageRecord& a, const ChatMessageRecord& b) {
    return compare_numeric_text(a.created_at, b.created_at) < 0;
  });
  return dialog;
}

std::vector<Json> session_dialog_values(const std::vector<ChatMessageRecord>& messages, const std::string& session_id) {
  std::vector<Json> out;
  for (const ChatMessageRecord& message : sorted_session_dialog_refs(messages, session_id))
    out.push_back(dialog_message_value(message));
  return out;
}

Json dialog_message_value(const ChatMessageRecord& message) {
  Json value{{"role", message.role}, {"content", message.content}};
  if (message.metadata) value["metadata"] = *message.metadata;
  return value;
}

std::optional<Json> history_provider_message(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto role = value.find("role");
  if (role == value.end() || !role->is_string()) return std::nullopt;
  const std::string& role_text = role->get_ref<const std::string&>();
  if (!is_dialog_role(role_text)) return std::nullopt;
  auto content = value.find("content");
  std::string text =
      content != value.end() && content->is_string() ? trim_text(content->get_ref<const std::string&>()) : "";
  if (text.empty()) return std::nullopt;
  if (role_text == "user") {
    if (is_injected_notice(text)) return std::nullopt;
    std::string note = asset_note(value);
    if (!note.empty()) text += "\n\n" + note;
  }
  return Json{{"role", role_text}, {"content", std::move(text)}};
}

std::vector<Json> history_to_provider_messages(const std::vector<Json>& values) {
  std::vector<Json> out;
  for (const Json& value : values)
    if (std::optional<Json> message = history_provider_message(value)) out.push_back(std::move(*message));
  return out;
}

std::string memory_recall_text(AppState& state, const std::string& runtime_mode,
                               const std::optional<std::string>& session_id) {
  if (session_id) {
    // The newest message is the one being answered; it lies near the end.
    auto text = with_store(state, [&](const AppStore& store) -> std::string {
      const auto& messages = store_list<ChatMessageRecord>(store);
      for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->session_id != *session_id || it->role != "user") continue;
        std::string content = trim_text(it->content);
        if (!content.empty() && !is_injected_notice(content)) return content;
      }
      return std::string();
    });
    if (text.ok() && !text.value().empty()) return std::move(text).value();
  }
  return runtime_mode;
}

std::optional<MemorySummarySection> memory_summary_section(AppState& state, const std::string& runtime_mode,
                                                           const std::optional<std::string>& session_id, size_t limit) {
  auto context =
      long_term_memory_context(state, memory_recall_text(state, runtime_mode, session_id), session_id, limit);
  if (!context.ok() || context.value().hit_count == 0) return std::nullopt;
  MemorySummarySection section;
  section.name = "memory_summary_section";
  section.text = "Long-term memory recall:\n" + truncate_with_ellipsis(context.value().text, 1200);
  section.candidate_count = context.value().active_memory_count;
  section.chosen_count = context.value().hit_count;
  section.characters = text_char_count(section.text);
  return section;
}

}  // namespace zarvo
