// Finding, showing and checking a session's active media task.
#include "media/active_media_task_context.h"

#include <algorithm>
#include <set>

#include "app_state/session_lookup.h"
#include "app_state/store_lists.h"
#include "core/utf8.h"
#include "helpers/text_basics.h"
#include "records/chat_records.h"
#include "records/subject_records.h"

namespace zarvo {

namespace {

constexpr size_t kMessagesConsidered = 12;
constexpr size_t kTextLimit = 12000;
constexpr size_t kMostAnchors = 12;
constexpr size_t kAnchorsShown = 2400;
constexpr double kOverlapNeeded = 0.08;

constexpr const char* kRuleLines =
    "- Continuation rule: short replies such as `继续`, `继续做音频`, or `先做音频` continue this exact task. Do not "
    "replace the script with a new marketing, SOP, or generic口播文案.\n"
    "- For `voice.speech`, the `input` must be the active script text or a direct chunk from it, and `voiceId` must "
    "match the active subject voice when provided.\n"
    "- `voice.speech` controls are model-specific. If this active media task is a video / 口播视频 / 数字人 "
    "continuation, the video workflow must remain owned by `video-director`; do not start from `cosyvoice-ssml`. For "
    "CosyVoice models such as cosyvoice-v3.5-plus, activate `cosyvoice-ssml` only when `video-director` has already "
    "confirmed a digital-human / VideoRetalk / asset-library talking-head task and this is the approved character "
    "speech-track TTS substep. In that narrow flow, activation only updates instructions and will not return SSML; use "
    "ordered `segments` with complete `<speak rate=\"...\" pitch=\"...\" volume=\"...\">...</speak>` SSML inputs plus "
    "per-segment prompts. For ordinary audio or non-digital-human tasks, keep CosyVoice payloads conservative and do "
    "not activate `cosyvoice-ssml`. For MiniMax models such as speech-2.8-turbo, activate `tts-director` for "
    "expressive work and use `emotion`, speed/pitch, MiniMax pause markers like <#0.6#>, and ordered `segments` when "
    "needed.";

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    size_t used = utf8_decode_at(text, pos, cp);
    if (used == 0) used = 1;
    out.push_back(cp);
    pos += used;
  }
  return out;
}

std::string encode(const std::vector<char32_t>& cps, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    char32_t c = cps[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool is_han(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

std::optional<std::string> text_field(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_string()) return std::nullopt;
  std::string text = trim_text(found->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

Json string_at(const Json& value, const char* pointer) {
  Json::json_pointer at(pointer);
  if (value.is_object() && value.contains(at) && value[at].is_string()) return value[at];
  return Json();
}

bool blank_at(const Json& value, const char* pointer) {
  Json found = string_at(value, pointer);
  return !found.is_string() || trim_text(found.get<std::string>()).empty();
}

void collect_quoted_anchors(const std::vector<char32_t>& text, char32_t open, char32_t close,
                            std::vector<std::string>& out) {
  size_t pos = 0;
  while (true) {
    auto start = std::find(text.begin() + pos, text.end(), open);
    if (start == text.end()) return;
    auto end = std::find(start + 1, text.end(), close);
    if (end == text.end()) return;
    std::string passage = trim_text(encode(text, start - text.begin() + 1, end - text.begin()));
    auto cps = code_points(passage);
    if (cps.size() > 5 && std::any_of(cps.begin(), cps.end(), is_han)) out.push_back(passage);
    pos = end - text.begin() + 1;
  }
}

std::optional<std::string> name_after_at(const std::string& text) {
  auto at = text.find('@');
  if (at == std::string::npos) return std::nullopt;
  std::string name;
  for (size_t i = at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') name += c;
    else break;
  }
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> name_after_marker(const std::string& text) {
  for (std::string_view marker : {"角色:", "角色：", "subjectName:", "subjectName："}) {
    auto found = text.find(marker);
    if (found == std::string::npos) continue;
    std::string rest = text.substr(found + marker.size());
    rest = rest.substr(0, rest.find('\n'));
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    auto cps = code_points(rest);
    size_t end = 0;
    while (end < cps.size() && !(cps[end] == ' ' || cps[end] == '\t' || cps[end] == '\n' || cps[end] == '\r' ||
                                 cps[end] == 0x3000 || cps[end] == '(' || cps[end] == 0xFF08))
      ++end;
    std::string name = trim_text(encode(cps, 0, end));
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

std::optional<std::string> voice_piece(const std::string& text) {
  std::string piece;
  auto check = [&]() -> std::optional<std::string> {
    if (piece.size() >= 12 && piece.starts_with("voice_")) return piece;
    piece.clear();
    return std::nullopt;
  };
  auto cps = code_points(text);
  for (char32_t c : cps) {
    bool split = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == '"' || c == '\'' || c == ',' ||
                 c == '`' || c == 0xFF0C;
    if (split) {
      if (auto found = check()) return found;
      continue;
    }
    piece += encode({c}, 0, 1);
  }
  return check();
}

Json derive_task(const AppStore& store, const std::string& session_id) {
  std::vector<const ChatMessageRecord*> messages;
  for (const auto& message : store_list<ChatMessageRecord>(store))
    if (message.session_id == session_id) messages.push_back(&message);
  if (messages.empty()) return Json();
  std::stable_sort(messages.begin(), messages.end(),
                   [](const auto* a, const auto* b) { return a->created_at < b->created_at; });
  if (messages.size() > kMessagesConsidered) messages.erase(messages.begin(), messages.end() - kMessagesConsidered);
  std::vector<std::string> contents;
  for (const auto* message : messages) contents.push_back(message->content);
  std::string text = truncate_chars_dots(join_texts(contents, "\n"), kTextLimit);
  auto has = [&](std::string_view word) { return text.find(word) != std::string::npos; };
  bool media =
      has("音频") || has("视频") || has("TTS") || has("tts") || has("voice.speech") || has("朗诵") || has("口播");
  bool next = has("继续") || has("先做音频") || has("做音频");
  if (!media || !next) return Json();
  auto open = text.find("《");
  if (open == std::string::npos) return Json();
  auto close = text.find("》", open + std::string("《").size());
  if (close == std::string::npos) return Json();
  std::string title = trim_text(text.substr(open + std::string("《").size(), close - open - std::string("《").size()));
  if (title.empty()) return Json();
  std::optional<std::string> name = name_after_at(text);
  if (!name) name = name_after_marker(text);
  std::optional<std::string> voice = voice_piece(text);
  if (!voice && name) {
    for (const auto& subject : store_list<SubjectRecord>(store)) {
      if (text_ascii_lower(subject.name) != text_ascii_lower(*name)) continue;
      if (subject.voice && subject.voice->is_object()) {
        voice = text_field(*subject.voice, "voiceId");
        if (!voice) voice = text_field(*subject.voice, "id");
      }
      break;
    }
  }
  std::vector<std::string> anchors;
  auto cps = code_points(text);
  collect_quoted_anchors(cps, '"', '"', anchors);
  collect_quoted_anchors(cps, 0x201C, 0x201D, anchors);
  std::vector<std::string> kept;
  for (const auto& anchor : anchors)
    if (std::find(kept.begin(), kept.end(), anchor) == kept.end() && kept.size() < kMostAnchors) kept.push_back(anchor);
  std::string approved = join_texts(kept, "\n");
  return Json{{"taskId", "derived-media-task-" + session_id},
              {"source", "session-history"},
              {"kind", "media_generation"},
              {"nextAction", "continue"},
              {"subject", {{"name", name ? Json(*name) : Json()}, {"voiceId", voice ? Json(*voice) : Json()}}},
              {"script", {{"title", title}, {"approvedText", approved}}},
              {"strictScriptGuard", !trim_text(approved).empty()}};
}

std::string normalized(std::string_view text) {
  std::vector<char32_t> kept;
  for (char32_t c : code_points(text)) {
    if (is_han(c) || (c >= '0' && c <= '9')) kept.push_back(c);
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      kept.push_back(static_cast<char32_t>(std::tolower(static_cast<int>(c))));
  }
  return encode(kept, 0, kept.size());
}

Json mismatch(const char* code, const char* message, const Json& task) {
  return Json{{"code", code},
              {"message", message},
              {"activeTask",
               {{"taskId", string_at(task, "/taskId")},
                {"subjectName", string_at(task, "/subject/name")},
                {"voiceId", string_at(task, "/subject/voiceId")},
                {"scriptTitle", string_at(task, "/script/title")},
                {"scriptAnchors", string_at(task, "/script/approvedText")}}},
              {"suggestedFix",
               "Continue the active media task: use the active script title/anchors as voice.speech input, keep the "
               "active voiceId, or set allowScriptMismatch=true only when the user explicitly changes the task."}};
}

}  // namespace

std::vector<std::string> speech_segment_texts(const Json& segments) {
  std::vector<std::string> out;
  if (!segments.is_array()) return out;
  for (const auto& segment : segments) {
    if (auto text = text_field(segment, "input")) out.push_back(*text);
    else if (auto alt = text_field(segment, "text")) out.push_back(*alt);
  }
  return out;
}

std::vector<std::string> char_bigrams(std::string_view text) {
  auto cps = code_points(text);
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < cps.size(); ++i) out.push_back(encode(cps, i, i + 2));
  return out;
}

std::string truncate_chars_dots(std::string_view text, size_t count) {
  if (text_char_count(text) <= count) return std::string(text);
  return std::string(text_char_prefix(text, count)) + "...";
}

std::optional<Json> find_active_media_task(const AppStore& store, const std::optional<std::string>& session_id) {
  if (!session_id) return std::nullopt;
  const ChatSessionRecord* session = find_chat_session(store, *session_id);
  if (!session) return std::nullopt;
  if (session->metadata && session->metadata->is_object()) {
    auto explicit_task = session->metadata->find("activeMediaTask");
    if (explicit_task != session->metadata->end() && explicit_task->is_object()) return *explicit_task;
  }
  Json derived = derive_task(store, *session_id);
  if (derived.is_null()) return std::nullopt;
  return derived;
}

std::string render_active_media_task_context(const AppStore& store, const std::optional<std::string>& session_id) {
  auto task = find_active_media_task(store, session_id);
  if (!task) return {};
  std::vector<std::string> lines{"Active Media Task:",
                                 "- taskId: " + text_field(*task, "taskId").value_or("active-media-task"), kRuleLines};
  if (!blank_at(*task, "/subject/name"))
    lines.push_back("- subjectName: " + string_at(*task, "/subject/name").get<std::string>());
  if (!blank_at(*task, "/subject/voiceId"))
    lines.push_back("- voiceId: " + string_at(*task, "/subject/voiceId").get<std::string>());
  if (!blank_at(*task, "/script/title"))
    lines.push_back("- scriptTitle: " + string_at(*task, "/script/title").get<std::string>());
  if (!blank_at(*task, "/script/approvedText")) {
    lines.push_back("- approvedScriptAnchors:");
    lines.push_back(truncate_chars_dots(string_at(*task, "/script/approvedText").get<std::string>(), kAnchorsShown));
  }
  return join_texts(lines, "\n");
}

std::optional<Json> check_active_media_task_speech(const AppStore& store, const Json& payload) {
  if (payload.is_object() && payload.value("allowScriptMismatch", Json()) == Json(true)) return std::nullopt;
  auto session = text_field(payload, "sessionId");
  if (!session) session = text_field(payload, "ownerSessionId");
  if (!session) return std::nullopt;
  auto task = find_active_media_task(store, session);
  if (!task) return std::nullopt;
  if (!blank_at(*task, "/subject/voiceId"))
    if (auto voice = text_field(payload, "voiceId");
        voice && *voice != trim_text(string_at(*task, "/subject/voiceId").get<std::string>()))
      return mismatch("VOICE_SPEECH_VOICE_MISMATCH",
                      "voice.speech voiceId does not match the active media task subject voice.", *task);
  std::string request;
  if (auto input = text_field(payload, "input")) request = *input;
  else if (payload.is_object() && payload.contains("segments") && payload["segments"].is_array())
    request = join_texts(speech_segment_texts(payload["segments"]), "\n");
  else return std::nullopt;
  if (trim_text(request).empty()) return std::nullopt;
  Json approved_value = string_at(*task, "/script/approvedText");
  std::string approved = approved_value.is_string() ? approved_value.get<std::string>() : "";
  if (trim_text(approved).empty() || text_char_count(trim_text(request)) < 12) return std::nullopt;
  std::string a = normalized(approved), r = normalized(request);
  if (a.empty() || r.empty() || a.find(r) != std::string::npos || r.find(a) != std::string::npos) return std::nullopt;
  auto approved_bigrams = char_bigrams(a);
  std::set<std::string> known(approved_bigrams.begin(), approved_bigrams.end());
  auto request_bigrams = char_bigrams(r);
  if (known.empty() || request_bigrams.empty()) return std::nullopt;
  size_t hits = std::count_if(request_bigrams.begin(), request_bigrams.end(),
                              [&](const std::string& b) { return known.count(b) > 0; });
  if (static_cast<double>(hits) / static_cast<double>(request_bigrams.size()) >= kOverlapNeeded) return std::nullopt;
  return mismatch("VOICE_SPEECH_SCRIPT_MISMATCH", "voice.speech input does not match the active media task script.",
                  *task);
}

}  // namespace zarvo
