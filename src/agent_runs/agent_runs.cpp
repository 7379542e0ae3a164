// Agent run bookkeeping in the store.
#include "agent_runs/agent_runs.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app_state/agent_run_index.h"
#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/unicode_lower.h"

namespace zarvo {

namespace {

constexpr size_t kInputSummaryChars = 500;
constexpr size_t kProgressMessageChars = 500;
constexpr size_t kOutputSummaryChars = 1000;

Json optional_text_value(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Ids are unique (the record id scheme), so the match is the only one; the
// newest runs, which the steps of a running turn act on, sit at the end.
std::optional<size_t> find_run_position(const std::vector<AgentRunRecord>& runs, const std::string& run_id) {
  for (size_t i = runs.size(); i-- > 0;)
    if (runs[i].id == run_id) return i;
  return std::nullopt;
}

const AgentRunRecord* find_run_in(const std::vector<AgentRunRecord>& runs, const std::string& run_id) {
  std::optional<size_t> at = find_run_position(runs, run_id);
  return at ? &runs[*at] : nullptr;
}

// The run to change in place; the store writer's account is told which one.
AgentRunRecord* find_run(AppStore& store, const std::string& run_id) {
  std::optional<size_t> at = find_run_position(store_list<AgentRunRecord>(std::as_const(store)), run_id);
  return at ? &store_element_to_change<AgentRunRecord>(store, *at) : nullptr;
}

// The index's active positions, counted again when the list's length is not
// the one they describe; positions whose run has ended are dropped.
std::vector<uint32_t>& active_positions(const AppStore& store) {
  const std::vector<AgentRunRecord>& runs = store_list<AgentRunRecord>(store);
  AgentRunIndex& index = agent_run_index(store);
  if (index.runs_counted != runs.size()) {
    index.maybe_active.clear();
    for (size_t i = 0; i < runs.size(); ++i)
      if (is_active_agent_run_status(runs[i].status)) index.maybe_active.push_back(static_cast<uint32_t>(i));
    index.runs_counted = runs.size();
  }
  std::erase_if(index.maybe_active,
                [&](uint32_t at) { return at >= runs.size() || !is_active_agent_run_status(runs[at].status); });
  return index.maybe_active;
}

// Ids of the active runs in list order, of one session when given.
std::vector<std::string> active_run_ids(const AppStore& store, const std::optional<std::string>& session_id) {
  const std::vector<AgentRunRecord>& runs = store_list<AgentRunRecord>(store);
  std::vector<uint32_t> positions = active_positions(store);
  std::sort(positions.begin(), positions.end());
  std::vector<std::string> ids;
  for (uint32_t at : positions)
    if (!session_id || runs[at].session_id == *session_id) ids.push_back(runs[at].id);
  return ids;
}

// Entry ids are append times; one millisecond may see several entries, so an
// id never repeats the one before it.
template <class Entry>
Entry new_entry(const std::vector<Entry>& list, const std::string& run_id) {
  Entry entry;
  int64_t now = now_millis();
  entry.id = list.empty() ? now : std::max(now, list.back().id + 1);
  entry.run_id = run_id;
  entry.created_at = now;
  return entry;
}

// Where each run's events stand: counted on from where the positions end
// while the list only grew, else counted again.
std::unordered_map<std::string, std::vector<uint32_t>>& event_positions(const AppStore& store) {
  const std::vector<AgentRunEventRecord>& events = store_list<AgentRunEventRecord>(store);
  AgentRunIndex& index = agent_run_index(store);
  if (index.events_counted == AgentRunIndex::kStale || index.events_counted > events.size()) {
    index.event_positions.clear();
    index.events_counted = 0;
  }
  for (size_t at = index.events_counted; at < events.size(); ++at)
    index.event_positions[events[at].run_id].push_back(static_cast<uint32_t>(at));
  index.events_counted = events.size();
  return index.event_positions;
}

// The run's events by their positions, or none when a position no longer
// holds one of the run's events (the list changed in another way).
std::optional<std::vector<const AgentRunEventRecord*>> indexed_run_events(const AppStore& store,
                                                                          const std::string& run_id) {
  const std::vector<AgentRunEventRecord>& events = store_list<AgentRunEventRecord>(store);
  auto& positions = event_positions(store);
  std::vector<const AgentRunEventRecord*> out;
  auto found = positions.find(run_id);
  if (found == positions.end()) return out;
  out.reserve(found->second.size());
  for (uint32_t at : found->second) {
    if (at >= events.size() || events[at].run_id != run_id) return std::nullopt;
    out.push_back(&events[at]);
  }
  return out;
}

void append_agent_run_event(AppStore& store, const std::string& run_id, std::string event_type,
                            std::optional<std::string> phase, std::optional<std::string> message, Json payload) {
  AgentRunEventRecord event = new_entry(store_list<AgentRunEventRecord>(std::as_const(store)), run_id);
  event.event_type = std::move(event_type);
  event.phase = std::move(phase);
  event.message = std::move(message);
  event.payload = std::move(payload);
  append_to_store_list(store, std::move(event));
}

// The lines of each run, counted again when the list's length is not the one
// the counts describe.
std::unordered_map<std::string, size_t>& log_line_counts(const AppStore& store) {
  const std::vector<AgentRunLogRecord>& logs = store_list<AgentRunLogRecord>(store);
  AgentRunIndex& index = agent_run_index(store);
  if (index.logs_counted != logs.size()) {
    index.log_lines.clear();
    for (const AgentRunLogRecord& line : logs) ++index.log_lines[line.run_id];
    index.logs_counted = logs.size();
  }
  return index.log_lines;
}

void append_agent_run_log(AppStore& store, const std::string& run_id, std::string level, std::string message) {
  const std::vector<AgentRunLogRecord>& logs = store_list<AgentRunLogRecord>(std::as_const(store));
  std::unordered_map<std::string, size_t>& counts = log_line_counts(store);
  AgentRunLogRecord line = new_entry(logs, run_id);
  line.level = std::move(level);
  line.message = std::move(message);
  line.payload = nullptr;
  append_to_store_list(store, std::move(line));
  size_t& held = counts[run_id];
  ++held;
  // Only a run past its limit walks the list, to its oldest lines.
  for (size_t at = 0; held > kAgentRunLogLimit && at < logs.size();) {
    if (logs[at].run_id == run_id) {
      erase_from_store_list<AgentRunLogRecord>(store, at);
      --held;
    } else {
      ++at;
    }
  }
  agent_run_index(store).logs_counted = logs.size();
}

std::string_view final_status(std::string_view status) {
  return is_final_agent_run_status(status) ? status : std::string_view("failed");
}

}  // namespace

bool is_active_agent_run_status(std::string_view status) {
  static constexpr std::array<std::string_view, 5> kActive{"queued", "starting", "running", "cancelling",
                                                           "waiting_approval"};
  return std::find(kActive.begin(), kActive.end(), status) != kActive.end();
}

bool is_final_agent_run_status(std::string_view status) {
  return status == "completed" || status == "failed" || status == "cancelled";
}

std::string clip_run_text(std::string_view text, size_t count) {
  std::string_view trimmed = trim_view(text);
  std::string_view kept = text_char_prefix(trimmed, count);
  std::string out(kept);
  if (kept.size() < trimmed.size()) out += "...";
  return out;
}

AgentRunRecord start_agent_run(AppStore& store, const AgentRunStart& start) {
  const std::vector<AgentRunRecord>& runs = store_list<AgentRunRecord>(std::as_const(store));
  int64_t created = now_millis();
  AgentRunRecord run;
  run.id = timestamped_id("agent-run");
  run.session_id = start.session_id;
  run.task_id = start.task_id;
  run.parent_run_id = start.parent_run_id;
  if (start.parent_run_id) {
    const AgentRunRecord* parent = find_run_in(runs, *start.parent_run_id);
    run.root_run_id = parent && parent->root_run_id ? parent->root_run_id : start.parent_run_id;
  } else {
    run.root_run_id = run.id;
  }
  run.runtime_mode = start.runtime_mode;
  run.role_id = start.role_id;
  run.source = start.source;
  run.status = "queued";
  run.progress.phase = "queued";
  run.progress.message = "agent run queued";
  if (start.input_summary) run.input_summary = clip_run_text(*start.input_summary, kInputSummaryChars);
  run.metadata = start.metadata;
  run.created_at = created;
  run.updated_at = created;
  // Counted before the append, so the index takes the new run without a walk.
  std::vector<uint32_t>& active = active_positions(store);
  active.push_back(static_cast<uint32_t>(runs.size()));
  append_to_store_list(store, run);
  agent_run_index(store).runs_counted = runs.size();
  append_agent_run_event(store, run.id, "queued", std::string("queued"), std::string("agent run queued"),
                         Json{{"source", run.source},
                              {"runtimeMode", run.runtime_mode},
                              {"sessionId", optional_text_value(run.session_id)},
                              {"taskId", optional_text_value(run.task_id)},
                              {"roleId", optional_text_value(run.role_id)}});
  append_agent_run_log(store, run.id, "info", "agent run queued");

  AgentRunRecord& stored = store_element_to_change<AgentRunRecord>(store, runs.size() - 1);
  int64_t started = now_millis();
  stored.status = "running";
  stored.progress.phase = "starting";
  stored.progress.message = "agent run started";
  if (!stored.started_at) stored.started_at = started;
  stored.updated_at = started;
  AgentRunRecord copy = stored;
  append_agent_run_event(store, copy.id, "started", std::string("starting"), std::string("agent run started"), nullptr);
  append_agent_run_log(store, copy.id, "info", "agent run started");
  return copy;
}

bool record_agent_run_progress(AppStore& store, const std::string& run_id, const std::string& phase,
                               const std::optional<std::string>& message, const std::optional<Json>& payload) {
  AgentRunRecord* run = find_run(store, run_id);
  if (!run) return false;
  run->progress.phase = phase;
  run->progress.message = message;
  run->updated_at = now_millis();
  append_agent_run_event(store, run_id, "progress", phase, message, payload.value_or(nullptr));
  return true;
}

bool request_agent_run_cancel(AppStore& store, const std::string& run_id, const std::optional<std::string>& reason) {
  AgentRunRecord* run = find_run(store, run_id);
  if (!run) return false;
  if (is_final_agent_run_status(run->status)) return true;
  std::string message = reason.value_or("agent run cancellation requested");
  run->status = "cancelling";
  run->progress.phase = "cancelling";
  run->progress.message = message;
  run->updated_at = now_millis();
  append_agent_run_event(store, run_id, "cancelling", std::string("cancelling"), message, nullptr);
  append_agent_run_log(store, run_id, "warn", message);
  return true;
}

bool finish_agent_run(AppStore& store, const std::string& run_id, std::string_view status,
                      const std::optional<std::string>& summary, const std::optional<std::string>& error) {
  AgentRunRecord* run = find_run(store, run_id);
  if (!run) return false;
  std::string final(final_status(status));
  const std::optional<std::string>& note = summary ? summary : error;
  int64_t now = now_millis();
  run->status = final;
  run->progress.phase = final;
  run->progress.message = note ? std::optional<std::string>(clip_run_text(*note, kProgressMessageChars)) : std::nullopt;
  run->output_summary =
      summary ? std::optional<std::string>(clip_run_text(*summary, kOutputSummaryChars)) : std::nullopt;
  run->error = error;
  run->updated_at = now;
  run->completed_at = now;
  append_agent_run_event(store, run_id, final, final, note,
                         Json{{"status", final}, {"error", optional_text_value(error)}});
  append_agent_run_log(store, run_id, final == "completed" ? "info" : "error", note.value_or("agent run finished"));
  return true;
}

void classify_agent_run_error(AppStore& store, const std::string& run_id, const std::string& error) {
  // A run the user cancelled keeps the cancel and its reason: the turn's
  // error that the cancel caused can reach here after it.
  if (const AgentRunRecord* run = find_run(store, run_id); run && run->status == "cancelled") return;
  bool cancelled = unicode_lower(error).find("cancel") != std::string::npos;
  finish_agent_run(store, run_id, cancelled ? "cancelled" : "failed", std::nullopt, error);
}

std::optional<AgentRunRecord> find_agent_run_for_session(const AppStore& store, const std::string& session_id,
                                                         const std::vector<std::string_view>& sources) {
  const std::vector<AgentRunRecord>& runs = store_list<AgentRunRecord>(store);
  const AgentRunRecord* best = nullptr;
  size_t best_at = 0;
  for (uint32_t at : active_positions(store)) {
    const AgentRunRecord& run = runs[at];
    if (run.session_id != session_id) continue;
    if (!sources.empty() && std::find(sources.begin(), sources.end(), run.source) == sources.end()) continue;
    if (!best || run.updated_at > best->updated_at || (run.updated_at == best->updated_at && at > best_at)) {
      best = &run;
      best_at = at;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

size_t close_agent_runs_for_session(AppStore& store, const std::string& session_id,
                                    const std::optional<std::string>& reason) {
  std::vector<std::string> ids = active_run_ids(store, session_id);
  std::string summary = reason.value_or("agent run cancelled");
  for (const std::string& id : ids) {
    request_agent_run_cancel(store, id, reason);
    finish_agent_run(store, id, "cancelled", summary, std::nullopt);
  }
  return ids.size();
}

size_t mark_interrupted_agent_runs(AppStore& store, const std::string& reason) {
  std::vector<std::string> ids = active_run_ids(store, std::nullopt);
  for (const std::string& id : ids) finish_agent_run(store, id, "failed", std::nullopt, reason);
  return ids.size();
}

namespace {

std::vector<AgentRunRecord> newest_first(std::vector<const AgentRunRecord*> picked, size_t limit) {
  std::stable_sort(picked.begin(), picked.end(),
                   [](const AgentRunRecord* a, const AgentRunRecord* b) { return a->updated_at > b->updated_at; });
  if (limit > 0 && picked.size() > limit) picked.resize(limit);
  std::vector<AgentRunRecord> out;
  out.reserve(picked.size());
  for (const AgentRunRecord* run : picked) out.push_back(*run);
  return out;
}

template <class Entry>
std::vector<Entry> newest_of_picked(std::vector<const Entry*> picked, size_t limit) {
  std::stable_sort(picked.begin(), picked.end(),
                   [](const Entry* a, const Entry* b) { return a->created_at < b->created_at; });
  size_t skip = limit > 0 && picked.size() > limit ? picked.size() - limit : 0;
  std::vector<Entry> out;
  out.reserve(picked.size() - skip);
  for (size_t i = skip; i < picked.size(); ++i) out.push_back(*picked[i]);
  return out;
}

template <class Entry>
std::vector<Entry> newest_entries_oldest_first(const std::vector<Entry>& list, const std::string& run_id,
                                               size_t limit) {
  std::vector<const Entry*> picked;
  for (const Entry& entry : list)
    if (entry.run_id == run_id) picked.push_back(&entry);
  return newest_of_picked(std::move(picked), limit);
}

}  // namespace

std::vector<AgentRunRecord> list_agent_runs(const AppStore& store, const std::optional<std::string>& status,
                                            size_t limit) {
  std::vector<const AgentRunRecord*> picked;
  for (const AgentRunRecord& run : store_list<AgentRunRecord>(store))
    if (!status || run.status == *status) picked.push_back(&run);
  return newest_first(std::move(picked), limit);
}

std::vector<AgentRunRecord> list_active_agent_runs(const AppStore& store, size_t limit) {
  const std::vector<AgentRunRecord>& runs = store_list<AgentRunRecord>(store);
  std::vector<uint32_t> positions = active_positions(store);
  std::sort(positions.begin(), positions.end());
  std::vector<const AgentRunRecord*> picked;
  for (uint32_t at : positions) picked.push_back(&runs[at]);
  return newest_first(std::move(picked), limit);
}

std::vector<AgentRunEventRecord> list_agent_run_events(const AppStore& store, const std::string& run_id, size_t limit) {
  auto picked = indexed_run_events(store, run_id);
  if (!picked) {
    agent_run_index(store).events_counted = AgentRunIndex::kStale;
    picked = indexed_run_events(store, run_id);
  }
  if (!picked) return newest_entries_oldest_first(store_list<AgentRunEventRecord>(store), run_id, limit);
  return newest_of_picked(std::move(*picked), limit);
}

std::vector<AgentRunLogRecord> list_agent_run_logs(const AppStore& store, const std::string& run_id, size_t limit) {
  return newest_entries_oldest_first(store_list<AgentRunLogRecord>(store), run_id, limit);
}

AgentRunRecord* agent_run_to_change(AppStore& store, const std::string& run_id) { return find_run(store, run_id); }

std::optional<AgentRunRecord> find_agent_run(const AppStore& store, const std::string& run_id) {
  const AgentRunRecord* run = find_run_in(store_list<AgentRunRecord>(store), run_id);
  if (!run) return std::nullopt;
  return *run;
}

}  // namespace zarvo
