// Context compaction of a chat session and its statistics.
#include "session/context_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "app_state/session_file_names.h"
#include "app_state/settings_keys.h"
#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "session/history_messages.h"

namespace zarvo {

namespace {

constexpr size_t kRecentWindow = 8;
constexpr size_t kAutomaticMinimum = 12;
constexpr size_t kForcedMinimum = 9;
constexpr int64_t kDefaultThreshold = 256'000;
constexpr int64_t kThresholdFloor = 16'000;

using DialogRefs = std::vector<std::reference_wrapper<const ChatMessageRecord>>;

DialogRefs sorted_dialog(const AppStore& store, const std::string& session_id) {
  return sorted_session_dialog_refs(store_list<ChatMessageRecord>(std::as_const(store)), session_id);
}

// A quarter token per character, rounded up; a negative count (a record read
// from a file can hold any summaryChars) estimates 0.
int64_t token_estimate(double chars) {
  if (chars < 0) return 0;
  double tokens = std::ceil(chars * 0.25);
  if (tokens >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(tokens);
}

uint64_t content_chars(const DialogRefs& dialog, size_t from) {
  uint64_t total = 0;
  for (size_t i = from; i < dialog.size(); ++i) total += text_char_count(dialog[i].get().content);
  return total;
}

const ChatSessionContextRecord* context_record(const AppStore& store, const std::string& session_id) {
  for (const ChatSessionContextRecord& record : store_list<ChatSessionContextRecord>(std::as_const(store))) {
    if (record.session_id == session_id) return &record;
  }
  return nullptr;
}

// The first or last message of `role` among dialog[0, end).
const ChatMessageRecord* find_role(const DialogRefs& dialog, size_t end, const char* role, bool last) {
  const ChatMessageRecord* found = nullptr;
  for (size_t i = 0; i < end; ++i) {
    if (dialog[i].get().role != role) continue;
    found = &dialog[i].get();
    if (!last) break;
  }
  return found;
}

std::optional<std::string> clipped(const ChatMessageRecord* message, size_t max_chars) {
  if (!message) return std::nullopt;
  return compact_text(message->content, max_chars);
}

}  // namespace

int64_t session_compact_threshold(const AppStore& store) {
  const Json& settings = store_settings(store);
  if (!settings.is_object()) return kDefaultThreshold;
  auto it = settings.find(settings_key::kTorvaneCompactTargetTokens);
  if (it == settings.end()) return kDefaultThreshold;
  std::optional<int64_t> value;
  if (it->is_number_integer() && !it->is_number_unsigned()) {
    value = it->get<int64_t>();
  } else if (it->is_number_unsigned()) {
    uint64_t u = it->get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) value = static_cast<int64_t>(u);
  } else if (it->is_string()) {
    value = parse_signed_decimal(trim_view(it->get_ref<const std::string&>()));
  }
  if (!value) return kDefaultThreshold;
  return std::max(*value, kThresholdFloor);
}

std::optional<ChatSessionContextRecord> archived_replies_digest(AppStore& store, const std::string& session_id,
                                                                const std::string& summary_source, bool force) {
  DialogRefs dialog = sorted_dialog(store, session_id);
  size_t n = dialog.size();
  int64_t total_tokens = token_estimate(static_cast<double>(content_chars(dialog, 0)));
  bool qualifies = (n >= kAutomaticMinimum && (force || total_tokens >= session_compact_threshold(store))) ||
                   (n >= kForcedMinimum && force);
  auto& records = session_rows_for_change<ChatSessionContextRecord>(store, session_id);
  if (!qualifies) {
    std::erase_if(records, [&](const ChatSessionContextRecord& r) { return r.session_id == session_id; });
    return std::nullopt;
  }
  size_t m = n - kRecentWindow;
  size_t users = 0;
  size_t assistants = 0;
  for (size_t i = 0; i < m; ++i) {
    users += dialog[i].get().role == "user";
    assistants += dialog[i].get().role == "assistant";
  }
  std::string lines = "Archived " + std::to_string(m) + " messages (" + std::to_string(users) + " user / " +
                      std::to_string(assistants) + " assistant) from this session.";
  if (auto first = clipped(find_role(dialog, m, "user", false), 180)) lines += "\nConversation started with: " + *first;
  if (auto last = clipped(find_role(dialog, m, "user", true), 220)) lines += "\nLatest archived user intent: " + *last;
  if (auto reply = clipped(find_role(dialog, m, "assistant", true), 220))
    lines += "\nLatest archived assistant reply: " + *reply;

  ChatSessionContextRecord* existing = nullptr;
  for (ChatSessionContextRecord& r : records) {
    if (r.session_id == session_id) {
      existing = &r;
      break;
    }
  }
  ChatSessionContextRecord record;
  record.session_id = session_id;
  record.summary = compact_text(lines, 1200);
  record.summary_source = summary_source;
  record.total_message_count = static_cast<int64_t>(n);
  record.compacted_message_count = static_cast<int64_t>(m);
  record.tail_message_count = static_cast<int64_t>(std::min(n, kRecentWindow));
  // A forced compaction is a new round; the automatic check never advances
  // the count.
  if (!existing) {
    record.compact_rounds = 1;
  } else if (force) {
    record.compact_rounds = existing->compact_rounds + 1;
  } else {
    record.compact_rounds = std::max<int64_t>(existing->compact_rounds, 1);
  }
  record.summary_chars = static_cast<int64_t>(text_char_count(record.summary));
  record.estimated_total_tokens = total_tokens;
  record.first_user_message = clipped(find_role(dialog, n, "user", false), 160);
  record.last_user_message = clipped(find_role(dialog, n, "user", true), 200);
  record.last_assistant_message = clipped(find_role(dialog, n, "assistant", true), 200);
  record.updated_at = now_millis_text();
  if (existing) {
    *existing = record;
  } else {
    records.push_back(record);
  }
  return record;
}

Json session_context_stats(const AppStore& store, const std::string& session_id) {
  DialogRefs dialog = sorted_dialog(store, session_id);
  size_t n = dialog.size();
  size_t recent = std::min(n, kRecentWindow);
  int64_t total_tokens = token_estimate(static_cast<double>(content_chars(dialog, 0)));
  const ChatSessionContextRecord* record = context_record(store, session_id);
  bool compacted = record && record->compacted_message_count >= 1;
  int64_t effective_tokens = total_tokens;
  uint64_t effective_messages = n;
  if (compacted) {
    effective_tokens = token_estimate(static_cast<double>(content_chars(dialog, n - recent)) +
                                      static_cast<double>(record->summary_chars));
    effective_messages = recent + 1;
  }
  int64_t threshold = session_compact_threshold(store);
  return Json{
      {"success", true},
      {"totalMessages", n},
      {"estimatedTotalTokens", total_tokens},
      {"estimatedEffectiveTokens", effective_tokens},
      {"effectiveMessages", effective_messages},
      {"recentMessageCount", recent},
      {"compactedMessageCount", record ? record->compacted_message_count : 0},
      {"compactRounds", record ? record->compact_rounds : 0},
      {"summaryChars", record ? record->summary_chars : 0},
      {"compactUpdatedAt", record ? Json(record->updated_at) : Json(nullptr)},
      {"compactThreshold", threshold},
      {"compactRatio", static_cast<double>(effective_tokens) / static_cast<double>(threshold)},
  };
}

Json session_context_summary(const AppStore& store, const std::string& session_id) {
  const ChatSessionContextRecord* record = context_record(store, session_id);
  if (!record) return nullptr;
  return record_to_value(*record);
}

std::string first_user_message_text(const AppStore& store, const std::string& session_id) {
  const ChatSessionContextRecord* record = context_record(store, session_id);
  if (record && !is_blank(record->summary)) return record->summary;
  DialogRefs dialog = sorted_dialog(store, session_id);
  if (auto first = clipped(find_role(dialog, dialog.size(), "user", false), 120)) return *first;
  return {};
}

uint64_t count_session_dialog_messages(const AppStore& store, const std::string& session_id) {
  return session_dialog_message_refs(store_list<ChatMessageRecord>(std::as_const(store)), session_id).size();
}

}  // namespace zarvo
