// The MCP client manager. Locks: the tool-list cache lock and the session
// table lock are never held together nor across a round trip; a session's
// own lock is held for each request on it, and the wait for it counts
// inside the request's time-out. A session whose server ended leaves the
// table, so the next use starts a new one.
#include "mcp/mcp_manager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "app_state/app_state.h"
#include "core/lock.h"
#include "helpers/time_ids.h"
#include "helpers/file_hash.h"
#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_launch_approval.h"
#include "mcp/mcp_server_config.h"
#include "mcp/mcp_servers.h"
#include "mcp/mcp_tool_names.h"

namespace zarvo {

namespace {

constexpr auto kToolListFresh = std::chrono::seconds(30);
constexpr size_t kMaxListPages = 100;
constexpr size_t kMaxServerNameBytes = 64;
constexpr std::string_view kManagerLockText = "poisoned lock: another task failed inside";

}  // namespace

struct McpClientSession {
  std::string key;
  McpServerRecord server;
  // Replaced whole (never changed in place) when a new answer is cached,
  // with its pre-written JSON form (see replace_capabilities).
  std::shared_ptr<const McpCapabilitySnapshot> capabilities;
  std::shared_ptr<const Json> capabilities_written;
  // The counts of the cached lists and the frame of the session's snapshot
  // text, taken with each new snapshot (the rest of the session stays).
  uint64_t tool_count = 0;
  uint64_t resource_count = 0;
  uint64_t resource_template_count = 0;
  std::shared_ptr<const McpSessionSnapshotFrame> snapshot_frame;
  std::unique_ptr<McpConnection> connection;
  int64_t initialized_at = 0;
  int64_t last_used_at = 0;
  uint64_t call_count = 0;
  std::timed_mutex lock;
};

struct McpToolListCache {
  std::string servers_key;
  McpToolListing listing;
  McpClock::time_point fetched_at;
};

struct McpManager {
  // The state that owns this manager: where a start finds the folders whose
  // programs the approval covers.
  const AppState* owner = nullptr;
  Guarded<std::optional<McpToolListCache>> cache{std::string(kManagerLockText)};
  Guarded<std::map<std::string, std::shared_ptr<McpClientSession>>> sessions{std::string(kManagerLockText)};
};

McpManager& mcp_manager(AppState& state) {
  static std::mutex* creating = new std::mutex;
  std::lock_guard lock(*creating);
  if (!state.mcp_manager) {
    state.mcp_manager = std::make_shared<McpManager>();
    state.mcp_manager->owner = &state;
  }
  return *state.mcp_manager;
}

namespace {

McpSessionSnapshot snapshot_of(const McpClientSession& session);

// The session's new snapshot, its JSON form, the counts of its lists and the
// frame of the session's own snapshot text, taken once here for every reply
// that carries them until the next change.
void replace_capabilities(McpClientSession& session, std::shared_ptr<const McpCapabilitySnapshot> snapshot) {
  session.capabilities_written = std::make_shared<const Json>(mcp_capability_snapshot_prewritten(*snapshot));
  session.tool_count = cached_tool_count(*snapshot);
  session.resource_count = cached_resource_count(*snapshot);
  session.resource_template_count = cached_resource_template_count(*snapshot);
  session.capabilities = std::move(snapshot);
  session.snapshot_frame =
      std::make_shared<const McpSessionSnapshotFrame>(mcp_session_snapshot_frame(snapshot_of(session)));
}

std::string name_part(const McpServerRecord& record) {
  std::string part = !trim_view(record.id).empty()     ? record.id
                     : !trim_view(record.name).empty() ? record.name
                                                       : record.transport;
  std::replace(part.begin(), part.end(), ':', '_');
  return part;
}

void invalidate_tool_cache(McpManager& manager) {
  (void)manager.cache.with([](std::optional<McpToolListCache>& cache) { cache.reset(); });
}

const char* list_key_of(std::string_view method) {
  if (method == "tools/list") return "tools";
  if (method == "resources/list") return "resources";
  if (method == "resources/templates/list") return "resourceTemplates";
  return nullptr;
}

// A list request that follows "nextCursor" (at most 100 pages; a repeated
// cursor stops) and answers the first page with every page's items.
Result<Json> paged_request(McpConnection& connection, const std::string& method, const Json& params,
                           const McpDeadline& deadline) {
  auto first = connection.request(method, params, deadline);
  const char* key = list_key_of(method);
  if (!first.ok() || !key) return first;
  Json merged = std::move(first).value();
  std::set<std::string> seen;
  for (size_t page = 1; page < kMaxListPages; ++page) {
    const Json::json_pointer cursor_at("/result/nextCursor");
    if (!merged.contains(cursor_at) || !merged.at(cursor_at).is_string()) break;
    const std::string cursor = merged.at(cursor_at).get<std::string>();
    merged["result"].erase("nextCursor");
    if (!seen.insert(cursor).second) break;
    Json next_params = params.is_object() ? params : Json::object();
    next_params["cursor"] = cursor;
    auto next = connection.request(method, next_params, deadline);
    if (!next.ok()) return next;
    const Json& page_answer = next.value();
    if (!page_answer.contains("result") || !page_answer["result"].is_object()) break;
    const Json& items = page_answer["result"].value(key, Json::array());
    if (items.is_array() && merged["result"][key].is_array()) {
      for (const Json& item : items) merged["result"][key].push_back(item);
    }
    if (page_answer["result"].contains("nextCursor"))
      merged["result"]["nextCursor"] = page_answer["result"]["nextCursor"];
  }
  return merged;
}

uint64_t startup_ms(const McpServerRecord& record) { return mcp_server_startup_timeout_ms(record); }

McpDeadline deadline_for(const McpServerRecord& record, const std::string& method) {
  if (method == "tools/call" || method == "resources/read")
    return McpDeadline::after(mcp_server_tool_timeout_ms(record));
  return McpDeadline::after(startup_ms(record));
}

Result<McpCapabilitySnapshot> probe_capabilities(McpConnection& connection, const McpServerRecord& record,
                                                 const McpDeadline& deadline) {
  McpCapabilitySnapshot snapshot;
  snapshot.connection_strategy = connection.connection_strategy();
  auto initialized = connection.request("initialize", mcp_initialize_params(), deadline);
  if (!initialized.ok()) return std::move(initialized).take_error();
  const Json& answer = initialized.value();
  if (!answer.contains("result") || answer.contains("error")) {
    std::string why = "no result";
    if (answer.contains("error") && answer["error"].is_object() && answer["error"].value("message", Json()).is_string())
      why = answer["error"]["message"].get<std::string>();
    return make_error("MCP server `" + record.name + "` refused initialize: " + why);
  }
  snapshot.initialize_response = answer;
  if (Status told = connection.notify("notifications/initialized", Json::object(), deadline); !told.ok())
    return std::move(told).take_error();
  for (const char* method : {"tools/list", "resources/list", "resources/templates/list"}) {
    auto listed = paged_request(connection, method, Json::object(), deadline);
    if (listed.ok()) store_capability_response(snapshot, method, std::move(listed).value());
    else if (connection.ended()) return std::move(listed).take_error();
  }
  connection.tools_changed = false;
  return snapshot;
}

Result<std::shared_ptr<McpClientSession>> open_session(const std::string& key, const McpServerRecord& record,
                                                       McpManager& manager) {
  if (record.name.size() > kMaxServerNameBytes)
    return make_error("MCP server name `" + record.name + "` is longer than 64 bytes");
  // Checked at every start: the approval covers the program's files as
  // well, and a server that names a place the model may write runs confined.
  const std::vector<std::filesystem::path> write_roots =
      manager.owner ? mcp_program_write_roots(*manager.owner) : std::vector<std::filesystem::path>{};
  ZARVO_TRY_ASSIGN(const McpLaunchGrant grant, check_mcp_server_launch(record, write_roots));
  const McpDeadline deadline = McpDeadline::after(startup_ms(record));
  auto connection = open_mcp_connection(record, write_roots, grant.network, grant.code_copy);
  if (!connection.ok()) return std::move(connection).take_error();
  connection.value()->on_tools_changed = [&manager] { invalidate_tool_cache(manager); };
  auto capabilities = probe_capabilities(*connection.value(), record, deadline);
  if (!capabilities.ok()) return std::move(capabilities).take_error();
  auto session = std::make_shared<McpClientSession>();
  session->key = key;
  session->server = record;
  session->initialized_at = session->last_used_at = std::max<int64_t>(now_millis(), 0);
  replace_capabilities(*session, std::make_shared<const McpCapabilitySnapshot>(std::move(capabilities).value()));
  session->connection = std::move(connection).value();
  return session;
}

// Whether a session opened for `opened` has the key `record` names: every
// field the key is made of is the same (a session's key is its record's).
bool same_session_key_fields(const McpServerRecord& opened, const McpServerRecord& record) {
  return opened.id == record.id && opened.name == record.name && opened.transport == record.transport &&
         opened.enabled == record.enabled && opened.command == record.command && opened.args == record.args &&
         opened.url == record.url && opened.env == record.env;
}

Result<std::shared_ptr<McpClientSession>> open_or_reuse(McpManager& manager, const McpServerRecord& record) {
  // The session of the same record is found by its fields first (the table
  // holds a few): the key, with the hashes of the environment in it, is
  // written only where none is.
  std::optional<std::string> key;
  auto existing = manager.sessions.with([&](auto& table) -> std::shared_ptr<McpClientSession> {
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const auto& entry) { return same_session_key_fields(entry.second->server, record); });
    if (it == table.end()) {
      key = mcp_session_key(record);
      it = table.find(*key);
    }
    if (it == table.end()) return nullptr;
    if (it->second->connection->ended()) {
      if (!key) key = it->first;
      table.erase(it);
      return nullptr;
    }
    return it->second;
  });
  if (!existing.ok()) return std::move(existing).take_error();
  if (existing.value()) return existing.value();
  const std::string& opened_key = *key;
  auto opened = open_session(opened_key, record, manager);
  if (!opened.ok()) return opened;
  // Sessions leaving the table end after its lock is released.
  std::vector<std::shared_ptr<McpClientSession>> leaving;
  std::shared_ptr<McpClientSession> replaced_last;
  auto kept = manager.sessions.with([&](auto& table) {
    const std::string prefix = name_part(record) + "::";
    for (auto it = table.begin(); it != table.end();) {
      if (it->first.starts_with(prefix) && it->first != opened_key) {
        leaving.push_back(std::move(it->second));
        it = table.erase(it);
      } else {
        ++it;
      }
    }
    auto [it, inserted] = table.emplace(opened_key, opened.value());
    if (!inserted) replaced_last = opened.value();
    return it->second;
  });
  invalidate_tool_cache(manager);
  return kept;
}

McpSessionSnapshot snapshot_of(const McpClientSession& session) {
  McpSessionSnapshot snapshot;
  snapshot.key = session.key;
  snapshot.server_id = session.server.id;
  snapshot.server_name = session.server.name;
  snapshot.transport = session.server.transport;
  snapshot.connection_strategy = session.capabilities->connection_strategy;
  snapshot.initialized_at = session.initialized_at;
  snapshot.last_used_at = session.last_used_at;
  snapshot.call_count = session.call_count;
  snapshot.tool_count = session.tool_count;
  snapshot.resource_count = session.resource_count;
  snapshot.resource_template_count = session.resource_template_count;
  return snapshot;
}

// One request on a held session, answered from the cache where it may be.
Result<Json> session_request(McpClientSession& session, const std::string& method, const Json& params,
                             const McpDeadline& deadline, McpPaging paging) {
  if (session.connection->tools_changed.exchange(false)) {
    auto changed = std::make_shared<McpCapabilitySnapshot>(*session.capabilities);
    changed->tools_response.reset();
    replace_capabilities(session, std::move(changed));
  }
  const bool stateless = session.capabilities->connection_strategy == "stateless";
  const bool whole_lists = paging == McpPaging::FollowCursor;
  if (method == "initialize" || (stateless && whole_lists && list_key_of(method))) {
    if (auto cached = cached_capability_response(*session.capabilities, method)) {
      ++session.call_count;
      session.last_used_at = std::max<int64_t>(now_millis(), 0);
      return std::move(*cached);
    }
  }
  auto answer = whole_lists ? paged_request(*session.connection, method, params, deadline)
                            : session.connection->request(method, params, deadline);
  if (!answer.ok()) return answer;
  if ((whole_lists && list_key_of(method)) || method == "initialize") {
    auto changed = std::make_shared<McpCapabilitySnapshot>(*session.capabilities);
    store_capability_response(*changed, method, answer.value());
    replace_capabilities(session, std::move(changed));
  }
  ++session.call_count;
  session.last_used_at = std::max<int64_t>(now_millis(), 0);
  return answer;
}

void drop_if_ended(McpManager& manager, const std::shared_ptr<McpClientSession>& session) {
  if (!session->connection->ended()) return;
  std::shared_ptr<McpClientSession> last;
  (void)manager.sessions.with([&](auto& table) {
    auto it = table.find(session->key);
    if (it != table.end() && it->second == session) {
      last = it->second;
      table.erase(it);
    }
  });
  invalidate_tool_cache(manager);
}

Result<McpCallOutcome> run_request(McpManager& manager, const McpServerRecord& record, const std::string& method,
                                   const Json& params, const McpDeadline& deadline,
                                   McpPaging paging = McpPaging::FollowCursor) {
  auto session = open_or_reuse(manager, record);
  if (!session.ok()) return std::move(session).take_error();
  std::shared_ptr<McpClientSession> held = session.value();
  std::unique_lock lock(held->lock, std::defer_lock);
  if (!lock.try_lock_until(deadline.at)) return make_error(mcp_timeout_text(method, deadline.wait_ms));
  auto answer = session_request(*held, method, params, deadline, paging);
  if (!answer.ok()) {
    lock.unlock();
    drop_if_ended(manager, held);
    return std::move(answer).take_error();
  }
  McpCallOutcome outcome{snapshot_of(*held), held->capabilities, std::move(answer).value(), held->capabilities_written,
                         held->snapshot_frame};
  return outcome;
}

uint64_t clamp_wait(uint64_t requested) { return std::clamp<uint64_t>(requested, 1000, 600000); }

std::string cache_server_entry(const McpServerRecord& record) {
  return json_compact_text(Json{{"fingerprint", mcp_server_fingerprint(record)},
                                {"id", record.id},
                                {"name", record.name},
                                {"oauth", record.oauth}});
}

}  // namespace

// Written straight as compact, key-sorted JSON: every call on a session
// names its key, so no JSON tree is built for it.
std::string mcp_server_fingerprint(const McpServerRecord& record) {
  std::string out = "{\"args\":";
  if (record.args) {
    out += '[';
    for (size_t i = 0; i < record.args->size(); ++i) {
      if (i > 0) out += ',';
      write_json_string(out, (*record.args)[i]);
    }
    out += ']';
  } else {
    out += "null";
  }
  out += ",\"command\":";
  if (record.command) write_json_string(out, *record.command);
  else out += "null";
  out += record.enabled ? ",\"enabled\":true" : ",\"enabled\":false";
  out += ",\"env\":";
  if (record.env) {
    // A std::map: the names come sorted, as a JSON object's keys are written.
    out += '{';
    bool first = true;
    for (const auto& [name, value] : *record.env) {
      if (!first) out += ',';
      first = false;
      write_json_string(out, name);
      out += ':';
      write_json_string(out, sha256_text_hex(value).substr(0, 16));
    }
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"transport\":";
  write_json_string(out, record.transport);
  out += ",\"url\":";
  if (record.url) write_json_string(out, *record.url);
  else out += "null";
  out += '}';
  return out;
}

std::string mcp_session_key(const McpServerRecord& record) {
  return name_part(record) + "::" + mcp_server_fingerprint(record);
}

std::vector<McpToolDescriptor> build_mcp_tool_catalog(const std::vector<std::pair<McpServerRecord, Json>>& listed) {
  std::vector<McpToolTriple> triples;
  std::vector<std::pair<const McpServerRecord*, const Json*>> items;
  static const Json::json_pointer tools_at("/result/tools");
  for (const auto& [record, answer] : listed) {
    if (!answer.is_object() || !answer.contains(tools_at) || !answer.at(tools_at).is_array()) continue;
    for (const Json& tool : answer.at(tools_at)) {
      if (!tool.is_object() || !tool.contains("name") || !tool["name"].is_string()) continue;
      triples.emplace_back(record.id, record.name, tool["name"].get<std::string>());
      items.emplace_back(&record, &tool);
    }
  }
  const auto names = assign_mcp_model_tool_names(triples);
  std::vector<McpToolDescriptor> tools;
  for (size_t i = 0; i < items.size(); ++i) {
    const McpServerRecord& record = *items[i].first;
    const Json& tool = *items[i].second;
    McpToolDescriptor d;
    d.server_id = record.id;
    d.server_name = record.name;
    d.raw_tool_name = tool["name"].get<std::string>();
    auto named = names.find(triples[i]);
    d.callable_name = named != names.end() ? named->second : mcp_model_tool_name(record.name, d.raw_tool_name);
    if (tool.contains("title") && tool["title"].is_string()) d.title = tool["title"].get<std::string>();
    if (tool.contains("description") && tool["description"].is_string())
      d.description = tool["description"].get<std::string>();
    if (tool.contains("inputSchema")) d.input_schema = tool["inputSchema"];
    else if (tool.contains("input_schema")) d.input_schema = tool["input_schema"];
    else d.input_schema = Json{{"type", "object"}, {"additionalProperties", true}};
    const Json annotations = tool.value("annotations", Json::object());
    if (annotations.is_object()) {
      if (auto it = annotations.find("readOnlyHint"); it != annotations.end() && it->is_boolean())
        d.read_only_annotation = it->get<bool>();
      if (auto it = annotations.find("destructiveHint"); it != annotations.end() && it->is_boolean())
        d.destructive_annotation = it->get<bool>();
    }
    d.read_only_hint = d.read_only_annotation.value_or(false);
    d.destructive_hint = d.destructive_annotation.value_or(false);
    d.supports_parallel_tool_calls = effective_mcp_server_config(record).supports_parallel_tool_calls;
    tools.push_back(std::move(d));
  }
  std::stable_sort(tools.begin(), tools.end(), [](const McpToolDescriptor& a, const McpToolDescriptor& b) {
    return a.callable_name < b.callable_name;
  });
  return tools;
}

Result<McpToolListing> list_mcp_tools(AppState& state, const std::vector<McpServerRecord>& servers) {
  McpManager& manager = mcp_manager(state);
  std::vector<const McpServerRecord*> enabled;
  std::vector<std::string> entries;
  for (const McpServerRecord& server : servers) {
    if (!effective_mcp_server_config(server).enabled) continue;
    enabled.push_back(&server);
    entries.push_back(cache_server_entry(server));
  }
  std::sort(entries.begin(), entries.end());
  Json key_list = Json::array();
  for (const std::string& entry : entries) key_list.push_back(parse_bounded_json(entry).value());
  const std::string key = json_compact_text(key_list);
  auto cached = manager.cache.with([&](std::optional<McpToolListCache>& cache) -> std::optional<McpToolListing> {
    if (cache && cache->servers_key == key && McpClock::now() - cache->fetched_at <= kToolListFresh)
      return cache->listing;
    return std::nullopt;
  });
  if (!cached.ok()) return std::move(cached).take_error();
  if (cached.value()) return std::move(*cached.value());

  std::vector<std::pair<McpServerRecord, Json>> listed;
  std::vector<std::string> failures;
  for (const McpServerRecord* server : enabled) {
    auto answer = call_mcp_method_direct(state, *server, "tools/list", Json::object());
    if (answer.ok()) listed.emplace_back(*server, std::move(answer).value().response);
    else failures.push_back(server->name + ": " + answer.error());
  }
  std::vector<McpToolDescriptor> tools = build_mcp_tool_catalog(listed);
  std::erase_if(tools, [&](const McpToolDescriptor& tool) {
    auto server =
        std::find_if(listed.begin(), listed.end(), [&](const auto& p) { return p.first.id == tool.server_id; });
    return server == listed.end() || !is_mcp_tool_enabled(server->first, tool.raw_tool_name);
  });
  if (tools.empty() && !failures.empty()) {
    std::string joined;
    for (const std::string& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
    return make_error(joined);
  }
  McpToolListing listing{std::move(tools), ""};
  listing.fingerprint = mcp_tool_listing_fingerprint(listing.tools);
  auto stored = manager.cache.with([&](std::optional<McpToolListCache>& cache) {
    cache = McpToolListCache{key, listing, McpClock::now()};
  });
  if (!stored.ok()) return std::move(stored).take_error();
  return listing;
}

Result<McpCallOutcome> call_mcp_tool(AppState& state, const std::vector<McpServerRecord>& servers,
                                     const McpToolDescriptor& tool, const Json& arguments) {
  auto record = std::find_if(servers.begin(), servers.end(),
                             [&](const McpServerRecord& server) { return server.id == tool.server_id; });
  if (record == servers.end()) return make_error("MCP server `" + tool.server_id + "` is not configured");
  if (!record->enabled) return make_error("MCP server `" + record->name + "` is disabled");
  if (!is_mcp_tool_enabled(*record, tool.raw_tool_name))
    return make_error("MCP tool `" + tool.raw_tool_name + "` is disabled by server policy");
  Json params{{"arguments", arguments}, {"name", tool.raw_tool_name}};
  const uint64_t wait = clamp_wait(mcp_tool_timeout_ms(*record, tool.raw_tool_name));
  return run_request(mcp_manager(state), *record, "tools/call", params, McpDeadline::after(wait));
}

Result<McpCallOutcome> mcp_read_resource(AppState& state, const McpServerRecord& server, const std::string& uri) {
  const uint64_t wait = clamp_wait(mcp_server_tool_timeout_ms(server));
  return run_request(mcp_manager(state), server, "resources/read", Json{{"uri", uri}}, McpDeadline::after(wait));
}

Result<McpCallOutcome> call_mcp_method_direct(AppState& state, const McpServerRecord& server, const std::string& method,
                                              const Json& params, McpPaging paging) {
  return run_request(mcp_manager(state), server, method, params, deadline_for(server, method), paging);
}

Result<McpServerTestOutcome> test_mcp_server_session(AppState& state, const McpServerRecord& server) {
  McpManager& manager = mcp_manager(state);
  auto session = open_or_reuse(manager, server);
  if (!session.ok()) return std::move(session).take_error();
  const McpDeadline deadline = McpDeadline::after(startup_ms(server));
  std::unique_lock lock(session.value()->lock, std::defer_lock);
  if (!lock.try_lock_until(deadline.at)) return make_error(mcp_timeout_text("initialize", deadline.wait_ms));
  const McpClientSession& held = *session.value();
  return McpServerTestOutcome{"连接成功", summarize_mcp_capabilities(*held.capabilities, server.name),
                              snapshot_of(held), *held.capabilities};
}

Result<std::optional<McpSessionSnapshot>> mcp_session_snapshot_for(AppState& state, const McpServerRecord& server) {
  McpManager& manager = mcp_manager(state);
  const std::string key = mcp_session_key(server);
  auto found = manager.sessions.with([&](auto& table) -> std::shared_ptr<McpClientSession> {
    auto it = table.find(key);
    return it == table.end() ? nullptr : it->second;
  });
  if (!found.ok()) return std::move(found).take_error();
  if (!found.value()) return std::optional<McpSessionSnapshot>();
  std::lock_guard lock(found.value()->lock);
  return std::optional<McpSessionSnapshot>(snapshot_of(*found.value()));
}

Result<std::vector<McpSessionSnapshot>> list_mcp_session_snapshots(AppState& state) {
  auto all = mcp_manager(state).sessions.with([](auto& table) {
    std::vector<std::shared_ptr<McpClientSession>> sessions;
    for (const auto& entry : table) sessions.push_back(entry.second);
    return sessions;
  });
  if (!all.ok()) return std::move(all).take_error();
  std::vector<McpSessionSnapshot> snapshots;
  for (const auto& session : all.value()) {
    std::lock_guard lock(session->lock);
    snapshots.push_back(snapshot_of(*session));
  }
  std::sort(snapshots.begin(), snapshots.end(), [](const McpSessionSnapshot& a, const McpSessionSnapshot& b) {
    if (a.last_used_at != b.last_used_at) return a.last_used_at > b.last_used_at;
    return a.server_name < b.server_name;
  });
  return snapshots;
}

namespace {

// Removes the sessions `drop` picks under the table lock and ends them after.
template <class Pick>
Result<size_t> remove_sessions(AppState& state, Pick&& drop) {
  McpManager& manager = mcp_manager(state);
  auto cleared = manager.cache.with([](std::optional<McpToolListCache>& cache) { cache.reset(); });
  if (!cleared.ok()) return std::move(cleared).take_error();
  std::vector<std::shared_ptr<McpClientSession>> leaving;
  auto removed = manager.sessions.with([&](auto& table) {
    for (auto it = table.begin(); it != table.end();) {
      if (drop(it->first)) {
        leaving.push_back(std::move(it->second));
        it = table.erase(it);
      } else {
        ++it;
      }
    }
    return leaving.size();
  });
  // The sessions end here, outside the table lock, unless a request still holds one.
  leaving.clear();
  return removed;
}

}  // namespace

Result<bool> disconnect_mcp_session(AppState& state, const McpServerRecord& server) {
  const std::string key = mcp_session_key(server);
  auto removed = remove_sessions(state, [&](const std::string& k) { return k == key; });
  if (!removed.ok()) return std::move(removed).take_error();
  return removed.value() > 0;
}

Result<size_t> disconnect_all_mcp_sessions(AppState& state) {
  return remove_sessions(state, [](const std::string&) { return true; });
}

Status retain_mcp_sessions(AppState& state, const std::vector<McpServerRecord>& servers) {
  std::set<std::string> keep;
  for (const McpServerRecord& server : servers) {
    if (server.enabled) keep.insert(mcp_session_key(server));
  }
  auto removed = remove_sessions(state, [&](const std::string& key) { return !keep.contains(key); });
  if (!removed.ok()) return std::move(removed).take_error();
  return ok_status();
}

}  // namespace zarvo
