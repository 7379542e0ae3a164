// Reading the turn inputs of a chat send.
#include "chat/chat_turn_inputs.h"

#include <array>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

struct IntentGroup {
  std::string_view intent;
  std::array<std::string_view, 6> keywords;
};

// Tried in this order: the first group with a keyword wins.
constexpr std::array<IntentGroup, 3> kIntentGroups{{
    {"video", {"视频", "video", "mp4", "", "", ""}},
    {"image", {"图片", "图像", "封面", "配图", "image", ""}},
    {"voice", {"语音", "声音", "音频", "tts", "voice", "audio"}},
}};

constexpr size_t kMentionChars = 64;

bool ends_mention(std::string_view ch) {
  static constexpr std::array<std::string_view, 34> kStops{"\"", "!",  "#",  "'",  "(",  ")",  ",",  ".",  ":",  ";",
                                                           "<",  ">",  "?",  "@",  "[",  "]",  "！", "（", "）", "，",
                                                           "：", "；", "？", "。", "《", "》", "【", "】"};
  for (std::string_view stop : kStops)
    if (!stop.empty() && stop == ch) return true;
  return false;
}

void add_token(std::vector<std::string>& tokens, std::string_view raw) {
  std::string token = trim_text(raw);
  if (token.empty()) return;
  std::string key = text_ascii_lower(token);
  for (const std::string& known : tokens)
    if (text_ascii_lower(trim_view(known)) == key) return;
  tokens.push_back(std::move(token));
}

std::string lower_trimmed(const Json* value) {
  if (!value || !value->is_string()) return {};
  return text_ascii_lower(trim_view(value->get_ref<const std::string&>()));
}

}  // namespace

std::optional<std::string> infer_task_intent(const Json& task_hints, const std::string& message,
                                             const std::string& display_text) {
  if (auto intent = json_non_empty_string(task_hints, "taskIntent")) return intent;
  std::string text = text_ascii_lower(message + "\n" + display_text);
  for (const IntentGroup& group : kIntentGroups)
    for (std::string_view keyword : group.keywords)
      if (!keyword.empty() && text.find(keyword) != std::string::npos) return std::string(group.intent);
  return std::nullopt;
}

std::vector<std::string> collect_mention_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t at = text.find('@', pos);
    if (at == std::string_view::npos) break;
    pos = at + 1;
    size_t start = pos;
    size_t chars = 0;
    while (pos < text.size() && chars < kMentionChars) {
      size_t len = 0;
      if (is_space_char_at(text, pos, len)) break;
      len = text_char_length_at(text, pos);
      if (ends_mention(text.substr(pos, len))) break;
      pos += len;
      ++chars;
    }
    add_token(tokens, text.substr(start, pos - start));
    // The stop character is consumed, except "@", which starts the next name.
    if (pos < text.size() && chars < kMentionChars && text[pos] != '@') {
      size_t len = 0;
      if (!is_space_char_at(text, pos, len)) len = text_char_length_at(text, pos);
      pos += len;
    }
  }
  return tokens;
}

std::optional<Json> normalize_asset_reference(const Json& value) {
  std::optional<std::string> id = json_non_empty_string(value, "id");
  if (!id) return std::nullopt;
  Json ref{{"type", "asset"}, {"assetId", *id}};
  if (auto name = json_non_empty_string(value, "name")) ref["name"] = *name;
  return ref;
}

std::optional<std::string> member_mention_id(const Json& payload) {
  const Json* mention = find_member(payload, "memberMention");
  if (!mention || !mention->is_object()) return std::nullopt;
  if (auto id = json_non_empty_string(*mention, "advisorId")) return id;
  return json_non_empty_string(*mention, "id");
}

std::optional<Json> select_input_attachments(const Json& payload) {
  const Json* list = find_member(payload, "attachments");
  if (list && list->is_array() && !list->empty()) return *list;
  if (const Json* single = find_member(payload, "attachment")) return *single;
  return std::nullopt;
}

std::vector<Json> collect_message_asset_refs(const std::vector<SubjectRecord>& subjects, const std::string& message,
                                             const std::string& display_text, const std::vector<Json>& given) {
  std::vector<Json> refs = given;
  std::vector<std::string> tokens = collect_mention_tokens(message);
  for (std::string& token : collect_mention_tokens(display_text)) tokens.push_back(std::move(token));
  for (const std::string& token : tokens) {
    std::string key = text_ascii_lower(trim_view(token));
    bool named = false;
    for (const Json& ref : refs) named = named || lower_trimmed(find_member(ref, "name")) == key;
    if (named) continue;
    const SubjectRecord* match = nullptr;
    size_t matches = 0;
    for (const SubjectRecord& subject : subjects) {
      if (text_ascii_lower(trim_view(subject.name)) != key) continue;
      match = &subject;
      ++matches;
    }
    if (matches != 1) continue;
    bool listed = false;
    for (const Json& ref : refs) {
      for (const char* id_key : {"assetId", "id"}) {
        const Json* id = find_member(ref, id_key);
        listed = listed || (id && id->is_string() && id->get_ref<const std::string&>() == match->id);
      }
    }
    if (listed) continue;
    refs.push_back(Json{{"type", "asset"}, {"assetId", match->id}, {"name", match->name}});
  }
  return refs;
}

std::optional<Json> build_user_message_metadata(const std::optional<std::string>& member_id,
                                                const std::vector<Json>& knowledge_refs,
                                                const std::vector<Json>& asset_refs,
                                                const std::optional<std::string>& task_intent) {
  Json references = Json::array();
  if (member_id) references.push_back(Json{{"type", "member"}, {"memberId", *member_id}, {"routeMode", "respond"}});
  for (const Json& ref : knowledge_refs) references.push_back(ref);
  for (const Json& ref : asset_refs) references.push_back(ref);
  if (references.empty()) {
    if (!task_intent) return std::nullopt;
    return Json{{"taskIntent", *task_intent}};
  }
  Json metadata{{"references", std::move(references)},
                {"explicitKnowledgeRefs", Json(knowledge_refs)},
                {"explicitAssetRefs", Json(asset_refs)}};
  if (task_intent) metadata["taskIntent"] = *task_intent;
  return metadata;
}

}  // namespace zarvo
