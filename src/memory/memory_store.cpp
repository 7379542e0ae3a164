// The store-side memory operations; only archive_memory_record changes the
// store, and only under the caller's hold of the lock.
#include "memory/memory_store.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/unicode_lower.h"
#include "memory/memory_search.h"

namespace zarvo {

std::vector<UserMemoryRecord> archived_memories(const std::vector<UserMemoryRecord>& memories) {
  std::vector<UserMemoryRecord> out;
  for (const auto& m : memories)
    if (m.status && *m.status == "archived") out.push_back(m);
  return out;
}

bool archive_memory_record(AppStore& store, const std::string& id, const std::string& reason) {
  auto& memories = store_list<UserMemoryRecord>(store);
  auto found = std::find_if(memories.begin(), memories.end(), [&](const auto& m) { return m.id == id; });
  if (found == memories.end()) return false;
  found->status = "archived";
  found->archived_at = now_millis();
  found->archive_reason = reason;
  MemoryHistoryRecord entry;
  entry.id = make_id("memory-history");
  entry.memory_id = found->id;
  entry.origin_id = found->id;
  entry.action = "archive";
  entry.reason = reason;
  entry.archived_memory_id = found->id;
  entry.after = record_to_value(*found);
  entry.timestamp = now_millis();
  store_list<MemoryHistoryRecord>(store).push_back(std::move(entry));
  return true;
}

Result<std::vector<UserMemoryRecord>> snapshot_memory_records(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<UserMemoryRecord>(store); });
}

std::optional<Json> score_memory_match(const std::string& prepared_query, const UserMemoryRecord& memory) {
  static constexpr MemoryTextWeights kStoreWeights{0.88, 0.35, 0.45, 0.5};
  MemoryTextScore scored = score_memory_text(prepared_query, memory, kStoreWeights);
  if (scored.score <= 0) return std::nullopt;
  Json item = record_to_value(memory);
  item["score"] = scored.score;
  item["matchReasons"] = std::move(scored.reasons);
  return item;
}

std::vector<Json> search_store_memories(const std::vector<UserMemoryRecord>& memories, const std::string& query) {
  const std::string prepared = unicode_lower(trim_view(query));
  std::vector<Json> items;
  for (const auto& memory : memories) {
    if (memory.status && *memory.status != "active") continue;
    if (auto item = score_memory_match(prepared, memory)) items.push_back(std::move(*item));
  }
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    return a.at("score").get<double>() > b.at("score").get<double>();
  });
  return items;
}

namespace {

// The records as a pretty JSON array in their stored form ("[]" for none).
template <class R>
std::string records_to_pretty_json(const std::vector<R>& records) {
  if (records.empty()) return "[]";
  std::string out = "[";
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out += ',';
    write_json_newline_indent(out, 1);
    write_record_text(out, records[i], 1);
  }
  write_json_newline_indent(out, 0);
  out += ']';
  return out;
}

}  // namespace

std::string memories_to_pretty_json(const std::vector<UserMemoryRecord>& memories) {
  return records_to_pretty_json(memories);
}

std::string history_to_pretty_json(const std::vector<MemoryHistoryRecord>& history) {
  return records_to_pretty_json(history);
}

std::vector<std::string> memory_snapshot_lines(const std::vector<UserMemoryRecord>& memories) {
  std::vector<std::string> lines;
  lines.reserve(memories.size());
  for (const auto& m : memories) {
    std::string line = m.id;
    for (const std::string& part :
         {m.status.value_or("active"), std::to_string(m.updated_at.value_or(m.created_at)),
          std::to_string(m.revision.value_or(0)), m.content, m.scope.value_or("user"), m.space_id.value_or(""),
          m.project_id.value_or(""), m.session_id.value_or(""), join_texts(m.tags, ","), join_texts(m.entities, ",")}) {
      line += ':';
      line += part;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace zarvo
