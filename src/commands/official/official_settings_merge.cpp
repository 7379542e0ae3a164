// The merge of an official-account flow's settings copy into the stored
// settings: the official and model keys, the source list, and, when the copy
// as the flow read it is known, only what the flow itself changed.
#include <array>
#include <string>

#include "app_state/settings_keys.h"
#include "commands/official/official_settings_update.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "official_support/account_caches.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

namespace key = settings_key;

struct MergedKey {
  const char* name;
  bool model_choice;
};

// The keys a flow's copy may bring into the store, in the order they are
// taken; "ai_sources_json" is merged apart.
constexpr std::array<MergedKey, 24> kMergedKeys{{
    {key::kOfficialRealm, false},     {key::kOfficialBaseUrl, false}, {key::kAuthSession, false},
    {key::kAuthSessions, false},      {key::kAuthApiKeys, false},     {key::kAuthOrders, false},
    {key::kAuthPoints, false},        {key::kOfficialModels, false},  {key::kAuthCallRecords, false},
    {key::kOfficialPricing, false},   {key::kAuthWechatLogin, false}, {key::kAiSources, false},
    {key::kDefaultAiSourceId, true},  {key::kApiEndpoint, true},      {key::kApiKey, true},
    {key::kModelName, true},          {key::kModelNameWander, true},  {key::kModelNameChatroom, true},
    {key::kModelNameKnowledge, true}, {key::kModelNameTorvane, true}, {key::kAiModelRoutes, true},
    {key::kVideoEndpoint, false},     {key::kVideoApiKey, false},     {key::kVideoModel, false},
}};

bool is_official_id(const Json& record) {
  auto id = json_non_empty_string(record, "id");
  return id && *id == kOfficialSourceId;
}

std::vector<Json> source_list(const Json& settings) {
  auto parsed = parse_json_setting(settings, key::kAiSources);
  return parsed && parsed->is_array() ? parsed->get<std::vector<Json>>() : std::vector<Json>{};
}

// Keys whose JSON text holds objects merged member by member: the session
// (its members), the per-realm sessions and the routes (each entry's members).
int object_merge_depth(std::string_view name) {
  if (name == key::kAuthSession) return 1;
  if (name == key::kAuthSessions || name == key::kAiModelRoutes) return 2;
  return 0;
}

const Json* member_of(const Json& settings, const char* name) { return find_member(settings, name); }

bool same_member(const Json* a, const Json* b) { return (!a && !b) || (a && b && *a == *b); }

// The stored value with the flow's own changes applied: members (down to
// `depth` levels of objects) that the flow left as it read them keep the
// stored value. Anything that is not an object on all three sides is the
// flow's value as a whole.
Json merge_changed_members(const Json& stored, const Json& read, const Json& copy, int depth) {
  if (copy == read) return stored;
  if (depth <= 0 || !stored.is_object() || !read.is_object() || !copy.is_object()) return copy;
  Json merged = stored;
  auto apply_member = [&](const std::string& name) {
    const Json* before = find_member(read, name);
    const Json* after = find_member(copy, name);
    if (same_member(before, after)) return;
    if (!after) {
      merged.erase(name);
      return;
    }
    const Json* now = find_member(stored, name);
    merged[name] = before && now ? merge_changed_members(*now, *before, *after, depth - 1) : *after;
  };
  for (const auto& [name, value] : copy.items()) apply_member(name);
  for (const auto& [name, value] : read.items())
    if (!copy.contains(name)) apply_member(name);
  return merged;
}

// A key holding JSON text, merged member by member when all three sides
// hold objects, else taken from the copy as it is.
Json merge_json_text_key(const Json& stored_value, const Json& read_value, const Json& copy_value, int depth) {
  auto parse = [](const Json& value) -> std::optional<Json> {
    if (!value.is_string()) return std::nullopt;
    return parse_json_value(value.get_ref<const std::string&>());
  };
  auto stored = parse(stored_value);
  auto read = parse(read_value);
  auto copy = parse(copy_value);
  if (!stored || !read || !copy || !stored->is_object() || !read->is_object() || !copy->is_object()) return copy_value;
  return Json(json_compact_text(merge_changed_members(*stored, *read, *copy, depth)));
}

// The official record of the copy, with only the members the flow changed
// taken over the stored official record.
std::optional<Json> official_record_to_store(const Json& stored, const Json& copy, const Json* as_read) {
  std::optional<Json> record = take_official_source(source_list(copy));
  if (!record || !as_read) return record;
  std::optional<Json> before = take_official_source(source_list(*as_read));
  std::optional<Json> now = take_official_source(source_list(stored));
  if (!before || !now) return record;
  return merge_changed_members(*now, *before, *record, 1);
}

void merge_source_list(Json& stored, const Json& copy, const Json* as_read) {
  if (as_read && same_member(member_of(*as_read, key::kAiSources), member_of(copy, key::kAiSources))) return;
  std::optional<Json> record = official_record_to_store(stored, copy, as_read);
  if (!record) return;
  std::vector<Json> sources = source_list(stored);
  std::optional<Json> old_official;
  for (const Json& source : sources)
    if (source.is_object() && is_official_id(source)) {
      old_official = source;
      break;
    }
  // The user's choice of official model survives a rebuilt record that still
  // offers it.
  std::optional<std::string> keep_model =
      json_text(stored, key::kDefaultAiSourceId) == kOfficialSourceId
          ? (old_official ? json_non_empty_string(*old_official, "model") : std::nullopt)
          : json_non_empty_string(stored, key::kModelName);
  if (keep_model && record->is_object()) {
    const Json* models = find_member(*record, "models");
    if (models && models->is_array())
      for (const Json& model : *models)
        if (auto name = json_self_text(model); name && *name == *keep_model) {
          (*record)["model"] = *keep_model;
          break;
        }
  }
  remove_official_sources(sources);
  sources.insert(sources.begin(), std::move(*record));
  put_json_list_text(stored, key::kAiSources, sources);
}

// Key values the flow derived from its own session key follow the key the
// stored session holds after the merge, when the flow did not change that key
// itself: a flow that built the official source before a key was created
// meanwhile must not bring the old key back through it.
void follow_stored_session_key(Json& stored, const Json& copy, const Json& as_read) {
  std::optional<std::string> flow_key = official_session_api_key(copy);
  std::optional<std::string> stored_key = official_session_api_key(stored);
  if (!flow_key || !stored_key || *flow_key == *stored_key) return;
  if (official_session_api_key(as_read) != flow_key) return;
  for (const char* name : {key::kApiKey, key::kVideoApiKey})
    if (json_text(stored, name) == *flow_key) stored[name] = *stored_key;
  std::vector<Json> sources = source_list(stored);
  bool changed = false;
  for (Json& source : sources)
    if (source.is_object() && is_official_id(source) && json_text(source, "apiKey") == *flow_key) {
      source["apiKey"] = *stored_key;
      changed = true;
    }
  if (changed) put_json_list_text(stored, key::kAiSources, sources);
}

}  // namespace

void remove_official_sources(std::vector<Json>& sources) {
  std::erase_if(sources, [](const Json& source) { return is_official_id(source); });
}

std::optional<Json> take_official_source(const std::vector<Json>& sources) {
  for (const Json& source : sources)
    if (is_official_id(source)) return source;
  return std::nullopt;
}

void sync_official_model_names(Json& stored, const Json& copy, const Json* as_read) {
  if (!stored.is_object()) {
    stored = copy;
    return;
  }
  std::string default_id = json_text(stored, key::kDefaultAiSourceId);
  bool custom_default = !default_id.empty() && default_id != kOfficialSourceId;
  for (const MergedKey& merged : kMergedKeys) {
    if (merged.name == std::string_view(key::kAiSources)) {
      merge_source_list(stored, copy, as_read);
      continue;
    }
    if (merged.model_choice && custom_default) continue;
    const Json* value = member_of(copy, merged.name);
    if (!value) continue;
    if (!as_read) {
      stored[merged.name] = *value;
      continue;
    }
    const Json* before = member_of(*as_read, merged.name);
    if (same_member(before, value)) continue;
    const Json* now = member_of(stored, merged.name);
    int depth = object_merge_depth(merged.name);
    stored[merged.name] = depth > 0 && before && now ? merge_json_text_key(*now, *before, *value, depth) : *value;
  }
  if (as_read) follow_stored_session_key(stored, copy, *as_read);
}

}  // namespace zarvo
