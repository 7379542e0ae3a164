// Choosing and rendering the long-term memories of a turn. The store lock
// is held for the hint and the count, and again for the text ranking, never
// across the index search.
#include "memory/long_term_memory.h"

#include <algorithm>
#include <utility>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "memory/memory_index_search.h"
#include "records/chat_records.h"

namespace zarvo {

namespace {

constexpr const char* kNoMemories = "当前没有可注入的长期记忆。";

struct HintAndCount {
  std::string hint;
  uint64_t active = 0;
};

std::string session_hint(const AppStore& store, const std::optional<std::string>& session_id) {
  if (!session_id) return "";
  const ChatSessionRecord* session = find_chat_session(std::as_const(store), *session_id);
  if (!session || !session->metadata || !session->metadata->is_object()) return "";
  std::string hint;
  for (const char* key : {"advisorId", "contextType", "intent"}) {
    auto value = json_non_empty_string(*session->metadata, key);
    if (!value) continue;
    if (!hint.empty()) hint += ' ';
    hint += *value;
  }
  return hint;
}

std::string render_hits(const std::vector<MemorySearchHit>& hits) {
  if (hits.empty()) return kNoMemories;
  std::string text;
  for (const auto& hit : hits) {
    if (!text.empty()) text += '\n';
    text += "- [" + hit.type + "] " + hit.content;
  }
  return text;
}

}  // namespace

Result<LongTermMemoryContext> long_term_memory_context(AppState& state, const std::string& query,
                                                       const std::optional<std::string>& session_id, size_t limit) {
  auto first = with_store(state, [&](const AppStore& store) {
    HintAndCount out;
    out.hint = session_hint(store, session_id);
    const auto& memories = store_list<UserMemoryRecord>(store);
    out.active = static_cast<uint64_t>(std::count_if(memories.begin(), memories.end(),
                                                     [](const auto& m) { return !m.status || *m.status == "active"; }));
    return out;
  });
  ZARVO_TRY_ASSIGN(HintAndCount facts, std::move(first));

  LongTermMemoryContext context;
  for (const std::string* part : std::initializer_list<const std::string*>{&query, &facts.hint}) {
    if (is_blank(*part)) continue;
    if (!context.query.empty()) context.query += ' ';
    context.query += *part;
  }
  context.active_memory_count = facts.active;

  bool found = false;
  if (!is_blank(context.query)) {
    auto searched = recall_memories_for_prompt(state, MemoryQuery{trim_text(context.query), limit});
    if (searched.ok() && !searched.value().empty()) {
      context.hits = std::move(searched).value();
      found = true;
    }
  }
  if (!found) {
    const std::string lowered = unicode_lower(trim_text(context.query));
    auto ranked = with_store(state, [&](const AppStore& store) {
      auto memories = active_memories(store_list<UserMemoryRecord>(store));
      std::stable_sort(memories.begin(), memories.end(), [](const auto& a, const auto& b) {
        return a.updated_at.value_or(a.created_at) > b.updated_at.value_or(b.created_at);
      });
      return keyword_recall_memories(memories, lowered);
    });
    ZARVO_TRY_ASSIGN(context.hits, std::move(ranked));
    std::stable_sort(context.hits.begin(), context.hits.end(), [](const auto& a, const auto& b) {
      if (a.score != b.score) return a.score > b.score;
      return a.time > b.time;
    });
    context.hits.resize(std::min(context.hits.size(), std::max<size_t>(limit, 1)));
  }
  context.text = render_hits(context.hits);
  context.hit_count = context.hits.size();
  return context;
}

}  // namespace zarvo
