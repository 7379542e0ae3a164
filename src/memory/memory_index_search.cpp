// The channel search and the prompt recall over the memory index.
#include "memory/memory_index_search.h"

#include <algorithm>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "memory/memory_snapshot.h"
#include "memory/memory_store.h"

namespace zarvo {

namespace {

std::string text_or(const Json& item, std::string_view key, std::string_view fallback) {
  const Json* value = find_member(item, key);
  return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

bool listed(const std::vector<std::string>& list, const std::string& value) {
  return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
}

bool text_equals(const Json& item, std::string_view key, const std::string& wanted) {
  const Json* value = find_member(item, key);
  return value && value->is_string() && value->get_ref<const std::string&>() == wanted;
}

}  // namespace

bool memory_matches_query(const Json& item, const MemoryQuery& query) {
  if (!query.include_archived && text_or(item, "status", "active") != "active") return false;
  if (!listed(query.scopes, text_or(item, "scope", "user"))) return false;
  if (!listed(query.types, text_or(item, "type", "general"))) return false;
  if (query.session_id && !text_equals(item, "sessionId", *query.session_id)) return false;
  if (query.project_id && !text_equals(item, "projectId", *query.project_id)) return false;
  return true;
}

namespace {

Json search_item_of(const UserMemoryRecord& memory, const MemoryIndexHit& hit) {
  Json item = record_to_value(memory);
  item["score"] = hit.score;
  item["bm25Score"] = hit.bm25_score;
  item["matchReasons"] = Json::array({"bm25"});
  item["retrievalLanes"] = hit.lanes;
  item["ranking"] =
      Json{{"bm25Score", hit.bm25_score}, {"lexicalScore", 0.0}, {"retrievalEngine", kMemoryRetrievalEngine}};
  return item;
}

}  // namespace

std::optional<Json> memory_search_item(const std::vector<UserMemoryRecord>& memories, const MemoryIndexHit& hit) {
  auto memory = std::find_if(memories.begin(), memories.end(), [&](const auto& m) { return m.id == hit.id; });
  if (memory == memories.end()) return std::nullopt;
  return search_item_of(*memory, hit);
}

std::optional<MemorySearchHit> bm25_memory_search_hit(const UserMemoryRecord* memory, const MemoryQuery& query,
                                                      double score) {
  if (!memory || !memory_matches_search_filter(*memory, query)) return std::nullopt;
  MemorySearchHit out;
  out.id = memory->id;
  out.type = memory->type;
  out.content = truncate_with_ellipsis(trim_text(memory->content), 180);
  out.matched_fields = {"bm25"};
  out.tags = memory->tags;
  out.time = memory->updated_at.value_or(memory->created_at);
  out.score = score;
  return out;
}

std::vector<Json> filtered_store_search(const std::vector<UserMemoryRecord>& memories, const MemoryQuery& query) {
  std::vector<Json> items;
  const size_t limit = std::max<size_t>(query.limit, 1);
  for (auto& item : search_store_memories(memories, query.query)) {
    if (items.size() >= limit) break;
    if (memory_matches_query(item, query)) items.push_back(std::move(item));
  }
  return items;
}

Result<std::vector<Json>> search_memories(AppState& state, const MemoryQuery& query) {
  ZARVO_TRY_ASSIGN(std::shared_ptr<const MemorySnapshot> snapshot, shared_memory_snapshot(state));
  ZARVO_TRY_STATUS(ensure_memory_index_fresh_from(state, *snapshot));
  ZARVO_TRY_ASSIGN(std::vector<MemoryIndexHit> hits, search_memory_index(state, query));
  if (hits.empty()) return filtered_store_search(snapshot->memories, query);
  std::vector<Json> items;
  for (const auto& hit : hits)
    if (const UserMemoryRecord* memory = snapshot->find(hit.id)) items.push_back(search_item_of(*memory, hit));
  return items;
}

Result<std::vector<MemorySearchHit>> recall_memories_for_prompt(AppState& state, const MemoryQuery& query) {
  ZARVO_TRY_ASSIGN(std::shared_ptr<const MemorySnapshot> snapshot, shared_memory_snapshot(state));
  ZARVO_TRY_STATUS(ensure_memory_index_fresh_from(state, *snapshot));
  ZARVO_TRY_ASSIGN(std::vector<MemoryIndexHit> hits, search_memory_index(state, query));
  std::vector<MemorySearchHit> items;
  for (const auto& hit : hits)
    if (auto item = bm25_memory_search_hit(snapshot->find(hit.id), query, hit.score)) items.push_back(std::move(*item));
  return items;
}

}  // namespace zarvo
