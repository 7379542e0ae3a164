// Wander history readers and the rebuild from older sessions.
#include "wander/wander_history.h"

#include <algorithm>

#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_parse.h"
#include "wander/wander_bundle.h"
#include "wander/wander_picks.h"
#include "wander/wander_reply.h"

namespace zarvo {

namespace {

int64_t millis_of(const std::string& text) {
  std::string t = trim_text(text);
  if (t.empty()) return 0;
  try {
    size_t used = 0;
    long long v = std::stoll(t, &used);
    return used == t.size() ? v : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::vector<std::string> legacy_blocks(const std::string& context) {
  std::string text = replace_all(replace_all(context, "\r\n", "\n"), "\r", "\n");
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t cut = text.find("\n\nItem ", start);
    std::string part = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    parts.push_back(part);
    if (cut == std::string::npos) break;
    start = cut + 2;
  }
  std::vector<std::string> out;
  for (auto& p : parts) {
    std::string t = trim_text(p);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

}  // namespace

bool wander_history_rebuilt(const AppStore& store) {
  const Json& settings = store_settings(store);
  return settings.is_object() && settings.value(kWanderHistoryRebuiltKey, Json(false)) == Json(true);
}

bool is_wander_session(const ChatSessionRecord& s) {
  if (s.metadata && s.metadata->is_object()) {
    auto type = s.metadata->find("contextType");
    if (type != s.metadata->end() && *type == Json("wander")) return true;
  }
  return s.id.starts_with("session_wander_") || s.title == "Wander Deep Think";
}

std::optional<Json> parse_legacy_wander_item(size_t n, const std::string& block) {
  std::string title, type, content;
  size_t start = 0;
  while (start <= block.size()) {
    size_t end = block.find('\n', start);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("Title: ")) title = trim_text(line.substr(7));
    else if (line.starts_with("Type: ")) type = trim_text(line.substr(6));
    else if (line.starts_with("Content Summary: ")) content = trim_text(line.substr(17));
    else if (!content.empty()) content += "\n" + line;
  }
  if (title.empty()) return std::nullopt;
  content = trim_text(content);
  while (content.ends_with("...")) content.resize(content.size() - 3);
  content = trim_text(content);
  return Json{{"id", "legacy-wander-item-" + std::to_string(n) + "-" + path_to_slug(title)},
              {"type", type == "video" ? "video" : "note"},
              {"title", title},
              {"content", content},
              {"meta", {{"sourceType", "legacy-wander-context"}}}};
}

std::vector<WanderHistoryRecord> rebuild_legacy_wander_history(const AppStore& store) {
  std::vector<WanderHistoryRecord> out;
  const auto& messages = store_list<ChatMessageRecord>(store);
  for (const ChatSessionRecord& session : store_list<ChatSessionRecord>(store)) {
    if (!is_wander_session(session)) continue;
    const ChatMessageRecord* newest = nullptr;
    for (const auto& m : messages)
      if (m.session_id == session.id && m.role == "assistant") newest = &m;
    if (!newest) continue;
    auto extracted = extract_wander_json(newest->content);
    if (!extracted) continue;
    const Json* options =
        extracted->is_object() && extracted->contains("options") ? &extracted->at("options") : nullptr;
    const Json* choices =
        extracted->is_object() && extracted->contains("choices") ? &extracted->at("choices") : nullptr;
    bool multi =
        (options && options->is_array() && !options->empty()) || (choices && choices->is_array() && !choices->empty());
    Json items = Json::array();
    std::string context;
    if (session.metadata && session.metadata->is_object())
      if (auto c = session.metadata->find("contextContent"); c != session.metadata->end() && c->is_string())
        context = c->get<std::string>();
    auto blocks = legacy_blocks(context);
    for (size_t i = 0; i < blocks.size(); ++i) {
      std::string block = i == 0 || blocks[i].starts_with("Item ") ? blocks[i] : "Item " + blocks[i];
      if (auto card = parse_legacy_wander_item(i + 1, block)) items.push_back(*card);
    }
    WanderHistoryRecord record;
    record.id = session.id;
    record.items = json_compact_text(items);
    record.result = json_compact_text(parse_wander_reply(*extracted, multi));
    record.created_at = std::max(millis_of(session.created_at), millis_of(newest->created_at));
    out.push_back(std::move(record));
  }
  return out;
}

std::vector<WanderHistoryRecord> wander_history_newest_first(std::vector<WanderHistoryRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const WanderHistoryRecord& a, const WanderHistoryRecord& b) {
    return a.created_at > b.created_at;
  });
  return records;
}

std::set<std::string> recent_wander_item_ids(const AppStore& store, size_t n) {
  std::vector<WanderHistoryRecord> records = store_list<WanderHistoryRecord>(store);
  if (records.empty() && !wander_history_rebuilt(store)) records = rebuild_legacy_wander_history(store);
  records = wander_history_newest_first(std::move(records));
  std::set<std::string> ids;
  for (size_t i = 0; i < records.size() && i < n; ++i) {
    auto items = parse_bounded_json(records[i].items);
    if (!items.ok() || !items->is_array()) continue;
    for (const Json& item : *items) {
      std::string id = wander_card_id(item);
      if (!id.empty()) ids.insert(id);
    }
  }
  return ids;
}

}  // namespace zarvo
