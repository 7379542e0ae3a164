// Listing a session's resources and the prompt block that names them.
#include "session/session_resources.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "records/chat_records.h"
#include "records/session_runtime_records.h"
#include "session/file_references.h"
#include "session/session_queries.h"

namespace zarvo {

namespace {

// Values nested deeper than this below a scanned value are not examined.
constexpr int kMaxScanDepth = 8;

constexpr std::array<std::string_view, 9> kReferenceKeys = {"absolutePath", "originalAbsolutePath",
                                                            "path",         "workspaceRelativePath",
                                                            "toolPath",     "relativePath",
                                                            "previewUrl",   "localUrl",
                                                            "inlineDataUrl"};

std::optional<std::string> first_text(const Json& object, std::initializer_list<std::string_view> keys) {
  return first_payload_text(object, keys);
}

std::optional<std::string> first_reference(const Json& object) {
  for (auto key : kReferenceKeys)
    if (auto text = json_non_empty_string(object, key)) return text;
  return std::nullopt;
}

// Whether the object has a string member under one of the reference keys:
// most objects a session holds have none, and one pass over their few
// members says so without a lookup per key.
bool has_reference_member(const Json& object) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().is_string()) continue;
    const std::string& key = it.key();
    if (std::find(kReferenceKeys.begin(), kReferenceKeys.end(), key) != kReferenceKeys.end()) return true;
  }
  return false;
}

std::string derived_kind(const std::string& mime_type, const std::string& reference) {
  if (mime_type.size() >= 6) {
    if (starts_with(mime_type, "image/")) return "image";
    if (starts_with(mime_type, "video/")) return "video";
    if (starts_with(mime_type, "audio/")) return "audio";
  }
  const std::string lowered = text_ascii_lower(reference);
  struct Mark {
    std::string_view suffix;
    std::string_view kind;
  };
  static constexpr Mark kMarks[] = {
      {".png", "image"}, {".jpg", "image"},  {".jpeg", "image"}, {".webp", "image"}, {".gif", "image"},
      {".bmp", "image"}, {".avif", "image"}, {".mp4", "video"},  {".mov", "video"},  {".webm", "video"},
      {".m4v", "video"}, {".avi", "video"},  {".mkv", "video"},  {".mp3", "audio"},  {".wav", "audio"},
      {".m4a", "audio"}, {".aac", "audio"},  {".flac", "audio"}, {".ogg", "audio"},
  };
  for (const auto& mark : kMarks)
    if (lowered.find(mark.suffix) != std::string::npos) return std::string(mark.kind);
  return "file";
}

Json recommended_usage(const std::string& kind) {
  if (kind == "image") return Json::array({"referenceImages"});
  if (kind == "video") return Json::array({"sourcePath", "firstClip"});
  if (kind == "audio" || kind == "audio_segment") return Json::array({"drivingAudio", "sourcePath"});
  return Json::array({"tool input path"});
}

std::string member_text(const Json& item, const char* key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string usage_text(const Json& item) {
  std::string out;
  auto it = item.find("recommendedUsage");
  if (it == item.end() || !it->is_array()) return out;
  bool first = true;
  for (const auto& usage : *it) {
    if (!usage.is_string()) continue;
    if (!first) out.push_back(',');
    out += usage.get<std::string>();
    first = false;
  }
  return out;
}

// A data URL carries the whole file: fine in a listing the app tool asks for,
// far too large to repeat in every turn's prompt.
bool is_data_url(const Json& item) { return starts_with(text_ascii_lower(member_text(item, "reference")), "data:"); }

// What a scan found in a session family's messages or tool results: the
// items of the list's first `scanned` elements, while the list's generation
// is `generation`. A turn's next prompt then scans only what its round
// added (tool results appended), not the session's whole history again.
struct HeldScan {
  uint64_t generation = 0;
  std::string family;
  size_t scanned = 0;
  std::vector<Json> items;
};

// A few families: those with a turn running or just ended.
constexpr size_t kHeldFamilyLimit = 8;

struct HeldScans {
  std::mutex mutex;
  // Least recently used first.
  std::vector<HeldScan> entries;
};

HeldScans& held_message_scans() {
  static HeldScans held;
  return held;
}

HeldScans& held_tool_result_scans() {
  static HeldScans held;
  return held;
}

std::string family_key(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  std::string key;
  for (const std::string& id : ids) key += id + '\n';
  return key;
}

// The items `scan` finds in the list's elements, in list order: those kept
// for the family at this generation, then those of the elements after them.
template <class Row, class Scan>
std::vector<Json> kept_scan(HeldScans& held, const std::vector<Row>& rows, uint64_t generation,
                            const std::string& family, Scan&& scan) {
  std::vector<Json> items;
  size_t from = 0;
  {
    std::lock_guard lock(held.mutex);
    for (const HeldScan& entry : held.entries)
      if (entry.family == family && entry.generation == generation && entry.scanned <= rows.size()) {
        items = entry.items;
        from = entry.scanned;
        break;
      }
  }
  for (size_t i = from; i < rows.size(); ++i) scan(rows[i], items);
  std::lock_guard lock(held.mutex);
  std::erase_if(held.entries, [&](const HeldScan& entry) { return entry.family == family; });
  held.entries.push_back(HeldScan{generation, family, rows.size(), items});
  if (held.entries.size() > kHeldFamilyLimit) held.entries.erase(held.entries.begin());
  return items;
}

}  // namespace

std::optional<Json> resource_item_from_object(const Json& object, std::string_view source, std::string_view owner_id,
                                              std::string_view owner_time) {
  if (!object.is_object()) return std::nullopt;
  auto raw_reference = first_reference(object);
  if (!raw_reference) return std::nullopt;
  std::string reference = normalize_file_url(*raw_reference);
  std::string mime_type = first_text(object, {"mimeType", "mime", "contentType"}).value_or("");
  std::string kind = json_non_empty_string(object, "kind").value_or(derived_kind(mime_type, reference));
  static constexpr std::array<std::string_view, 6> kKinds = {"file",  "image", "video",
                                                             "audio", "media", "audio_segment"};
  if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) return std::nullopt;
  std::string name =
      first_text(object, {"name", "title", "label"}).value_or(last_path_component(reference).value_or("resource"));
  std::string id = first_text(object, {"id", "assetId", "artifactId", "jobId"}).value_or(std::string(owner_id));
  Json usage = recommended_usage(kind);
  if (kind == "audio_segment") kind = "audio";
  return Json{{"createdAt", std::string(owner_time)},
              {"id", id},
              {"kind", kind},
              {"mimeType", mime_type},
              {"name", name},
              {"path", reference},
              {"recommendedUsage", std::move(usage)},
              {"reference", reference},
              {"source", std::string(source)},
              {"sourceId", std::string(owner_id)}};
}

void scan_value_for_resources(const Json& value, std::string_view source, std::string_view owner_id,
                              std::string_view owner_time, int depth, std::vector<Json>& items) {
  if (depth > kMaxScanDepth) return;
  if (value.is_array()) {
    for (const auto& element : value) scan_value_for_resources(element, source, owner_id, owner_time, depth + 1, items);
  } else if (value.is_object()) {
    if (has_reference_member(value))
      if (auto item = resource_item_from_object(value, source, owner_id, owner_time)) items.push_back(std::move(*item));
    for (const auto& member : value) scan_value_for_resources(member, source, owner_id, owner_time, depth + 1, items);
  }
}

std::vector<Json> dedup_resources_by_reference(std::vector<Json> items) {
  std::unordered_set<std::string> seen;
  std::vector<Json> kept;
  for (auto& item : items) {
    auto it = item.find("reference");
    if (it == item.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
    if (!seen.insert(it->get<std::string>()).second) continue;
    kept.push_back(std::move(item));
  }
  return kept;
}

bool resource_matches_kind(const Json& item, std::string_view trimmed_kind) {
  return text_ascii_lower(member_text(item, "kind")) == text_ascii_lower(trimmed_kind) ||
         starts_with(member_text(item, "mimeType"), trimmed_kind);
}

bool resource_matches_query(const Json& item, std::string_view lowered_query) {
  std::string text;
  write_json_compact(text, item);
  return text_ascii_lower(text).find(lowered_query) != std::string::npos;
}

Json collect_session_resources(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                               std::optional<size_t> limit, const std::optional<std::string>& kind,
                               const std::optional<std::string>& query) {
  const auto family =
      session_family_ids(store_list<ChatSessionRecord>(std::as_const(store)), session_id, include_child_sessions);
  const std::unordered_set<std::string> ids(family.begin(), family.end());

  const std::string key = family_key(family);
  std::vector<Json> items =
      kept_scan(held_message_scans(), store_list<ChatMessageRecord>(store), chat_messages_generation(store), key,
                [&](const ChatMessageRecord& message, std::vector<Json>& found) {
                  if (!ids.count(message.session_id)) return;
                  if (message.attachment)
                    scan_value_for_resources(*message.attachment, "user_attachment", message.id, message.created_at, 0,
                                             found);
                  if (message.metadata)
                    scan_value_for_resources(*message.metadata, "message_metadata", message.id, message.created_at, 0,
                                             found);
                });
  std::vector<Json> results = kept_scan(held_tool_result_scans(), store_list<SessionToolResultRecord>(store),
                                        session_tool_results_generation(store), key,
                                        [&](const SessionToolResultRecord& result, std::vector<Json>& found) {
                                          // A failed or refused call produced nothing: its payload
                                          // only repeats the arguments the model asked with, and
                                          // naming those paths as files would send later turns after
                                          // files that were never made.
                                          if (!ids.count(result.session_id) || !result.success) return;
                                          scan_value_for_resources(result.payload, "tool_result", result.call_id,
                                                                   std::to_string(result.updated_at), 0, found);
                                        });
  items.insert(items.end(), std::make_move_iterator(results.begin()), std::make_move_iterator(results.end()));

  items = dedup_resources_by_reference(std::move(items));
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    return member_text(a, "createdAt") > member_text(b, "createdAt");
  });
  if (kind && !is_blank(*kind)) {
    const std::string wanted = trim_text(*kind);
    std::erase_if(items, [&](const Json& item) { return !resource_matches_kind(item, wanted); });
  }
  if (query && !is_blank(*query)) {
    const std::string lowered = text_ascii_lower(trim_text(*query));
    std::erase_if(items, [&](const Json& item) { return !resource_matches_query(item, lowered); });
  }
  const size_t total = items.size();
  if (limit && *limit > 0 && items.size() > *limit) items.resize(*limit);

  Json listing = Json::object();
  listing["items"] = Json(std::move(items));
  listing["sessionId"] = session_id;
  listing["success"] = true;
  listing["total"] = total;
  return listing;
}

std::optional<std::string> session_resources_block(const AppStore& store, const std::string& session_id, size_t limit) {
  Json listing = collect_session_resources(store, session_id, true, std::nullopt, std::nullopt, std::nullopt);
  std::string block =
      "Current session resources: use these exact references when a tool needs an attached or previously "
      "generated file. Do not invent local paths; if unsure, call session.resources.list/get.";
  size_t written = 0;
  for (const auto& item : listing["items"]) {
    if (written >= limit) break;
    if (member_text(item, "reference").empty() || is_data_url(item)) continue;
    block += "\n- id=" + member_text(item, "id") + "; kind=" + member_text(item, "kind") +
             "; source=" + member_text(item, "source") + "; name=" + member_text(item, "name") +
             "; reference=" + member_text(item, "reference") + "; recommendedUsage=" + usage_text(item);
    ++written;
  }
  if (written == 0) return std::nullopt;
  return block;
}

}  // namespace zarvo
