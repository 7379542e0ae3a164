// Generating and storing chat session titles.
#include "chat/chat_session_title.h"

#include <array>
#include <utility>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "core/error_output.h"
#include "core/runtime.h"
#include "core/task_boundary.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "llm_transport/one_shot.h"
#include "records/chat_records.h"

namespace zarvo {

namespace {

constexpr size_t kTitleChars = 24;
constexpr size_t kLocalFallbackChars = 15;
constexpr size_t kPromptMessageChars = 600;
constexpr size_t kPromptAttachmentChars = 120;

// The first line whose trimmed form is not empty ("\r" before "\n" dropped).
std::optional<std::string_view> first_nonblank_line(std::string_view text) {
  while (true) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_blank(line)) return line;
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  size_t pos = 0;
  bool gap = false;
  while (pos < text.size()) {
    size_t len = 0;
    if (is_space_char_at(text, pos, len)) {
      gap = true;
      pos += len;
      continue;
    }
    len = text_char_length_at(text, pos);
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

template <size_t N>
bool strip_one(std::string_view& text, const std::array<std::string_view, N>& marks, bool from_end) {
  for (std::string_view mark : marks) {
    if (from_end ? ends_with(text, mark) : starts_with(text, mark)) {
      if (from_end) text.remove_suffix(mark.size());
      else text.remove_prefix(mark.size());
      return true;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 13> kEdgeMarks{"\"",     "'",  ":",  "`",  "\u2018", "\u2019", "\u201C",
                                                      "\u201D", "！", "，", "：", "？",     "。"};
constexpr std::array<std::string_view, 6> kLeadMarks{" ", "#", "*", "-", ">", "\u2022"};

}  // namespace

bool is_default_session_title(std::string_view title) {
  std::string_view trimmed = trim_view(title);
  return trimmed.empty() || text_ascii_lower(trimmed) == "new chat";
}

std::optional<std::string> normalize_session_title(std::string_view text) {
  std::optional<std::string_view> line = first_nonblank_line(text);
  if (!line) return std::nullopt;
  std::string collapsed = collapse_spaces(*line);
  std::string_view rest = collapsed;
  while (strip_one(rest, kEdgeMarks, false) || strip_one(rest, kEdgeMarks, true)) {
  }
  while (strip_one(rest, kLeadMarks, false)) {
  }
  std::string title = trim_text(rest);
  if (is_default_session_title(title)) return std::nullopt;
  return std::string(text_char_prefix(title, kTitleChars));
}

std::optional<std::string> attachment_title(const std::optional<Json>& attachment) {
  if (!attachment || !attachment->is_object()) return std::nullopt;
  std::optional<std::string> raw =
      first_payload_text(*attachment, {"title", "name", "fileName", "filename", "label", "path"});
  if (!raw) return std::nullopt;
  std::string_view name = *raw;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  std::string title = trim_text(name);
  if (title.empty()) return std::nullopt;
  return title;
}

std::string session_title_system_text() {
  return "你是 Zarvo 的会话命名器。"
         "请根据用户首条消息生成一个简短自然的中文会话标题。"
         "要求：1. 只输出严格 JSON。"
         "2. JSON 只有 title 字段。"
         "3. 标题突出任务目标或对象。"
         "4. 不要使用引号、句号、emoji、序号、前缀。"
         "5. 长度尽量控制在 8 到 18 个中文字符内，必要时可以更短。";
}

std::string session_title_user_text(std::string_view message, const std::optional<std::string>& attachment) {
  std::string text = "用户首条消息：\n";
  text += text_char_prefix(message, kPromptMessageChars);
  text += "\n\n附件标题：\n";
  if (attachment) text += text_char_prefix(*attachment, kPromptAttachmentChars);
  text += "\n\n输出格式：{\"title\":\"...\"}";
  return text;
}

Result<TitleCheck> check_session_needs_title(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    TitleCheck check;
    check.settings = nullptr;
    const ChatSessionRecord* session = nullptr;
    for (const ChatSessionRecord& candidate : store_list<ChatSessionRecord>(std::as_const(store)))
      if (candidate.id == session_id) {
        session = &candidate;
        break;
      }
    if (!session) return check;
    size_t user_messages = 0;
    size_t replies = 0;
    for (const ChatMessageRecord& message : store_list<ChatMessageRecord>(std::as_const(store))) {
      if (message.session_id != session_id) continue;
      if (message.role == "user") ++user_messages;
      if (message.role == "assistant") ++replies;
    }
    check.settings = store_settings(store);
    // The first turn titles the session; when that turn failed (its message
    // stays, with no reply), the first turn that brought a reply does, so a
    // failed first send does not leave the session untitled for good.
    bool first_turn = user_messages == 1 || (user_messages > 1 && replies == 1);
    check.needs_title = first_turn && is_default_session_title(session->title);
    return check;
  });
}

Result<std::optional<std::string>> apply_generated_session_title(AppState& state, const std::string& session_id,
                                                                 const std::string& title) {
  return change_store(state, [&](AppStore& store) -> std::optional<std::string> {
    for (ChatSessionRecord& session : session_rows_for_change<ChatSessionRecord>(store, session_id)) {
      if (session.id != session_id) continue;
      // Checked again here: the user may have named the session while the
      // model was asked.
      if (!is_default_session_title(session.title) || session.title == title) return std::nullopt;
      session.title = title;
      session.updated_at = now_millis_text();
      return title;
    }
    return std::nullopt;
  });
}

Status generate_chat_session_title(AppState& state, const std::string& session_id, const std::string& message,
                                   const std::optional<Json>& attachment, const std::optional<Json>& model_config) {
  ZARVO_TRY_ASSIGN(TitleCheck check, check_session_needs_title(state, session_id));
  if (!check.needs_title) return ok_status();

  std::string candidate = "New Chat";
  if (std::optional<std::string_view> line = first_nonblank_line(message)) {
    std::string trimmed = trim_text(*line);
    candidate = normalize_session_title(trimmed).value_or(std::string(text_char_prefix(trimmed, kLocalFallbackChars)));
  }
  std::optional<std::string> file_title = attachment_title(attachment);
  if (is_default_session_title(candidate)) {
    std::optional<std::string> from_file = file_title ? normalize_session_title(*file_title) : std::nullopt;
    candidate = from_file.value_or("New Chat");
  }
  if (is_default_session_title(candidate)) return ok_status();

  std::optional<std::string> model_title;
  Result<std::string> answer = complete_json_for_mode(check.settings, model_config, session_title_system_text(),
                                                      session_title_user_text(message, file_title), true);
  if (answer.ok()) {
    if (std::optional<Json> parsed = extract_json_from_text(*answer)) {
      if (std::optional<std::string> title = json_non_empty_string(*parsed, "title"))
        model_title = normalize_session_title(*title);
    }
  }
  std::string title = model_title.value_or(candidate);
  ZARVO_TRY_ASSIGN(std::optional<std::string> stored, apply_generated_session_title(state, session_id, title));
  if (stored)
    emit_runtime_checkpoint(state, std::nullopt, session_id, "chat.session_title_updated", "session title updated",
                            Json{{"sessionId", session_id}, {"title", *stored}});
  return ok_status();
}

void spawn_session_title_generation(AppState& state, const std::string& session_id, const std::string& message,
                                    const std::optional<Json>& attachment, const std::optional<Json>& model_config) {
  AppState* target = &state;
  // The title joins the turn's save when it comes within the writer's delay.
  auto hold = std::make_shared<StoreWriteHold>(state);
  spawn_blocking_in(state.detached_work, [target, hold, session_id, message, attachment, model_config] {
    Status done = run_guarded(
        [&] { return generate_chat_session_title(*target, session_id, message, attachment, model_config); });
    if (!done.ok()) write_error_line("[chat title] failed for session " + session_id + ": " + done.error());
  });
}

}  // namespace zarvo
