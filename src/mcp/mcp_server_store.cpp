// The store operations on MCP servers and runtime hooks.
#include "mcp/mcp_server_store.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "core/value_excerpt.h"
#include "helpers/text_basics.h"
#include "logging/store_secrets.h"

namespace zarvo {

namespace {

bool matches(const McpServerRecord& record, const std::string& key) { return record.id == key || record.name == key; }

std::optional<McpServerRecord> first_match(const std::vector<McpServerRecord>& list, const std::string& key) {
  auto it = std::find_if(list.begin(), list.end(), [&](const McpServerRecord& r) { return matches(r, key); });
  if (it == list.end()) return std::nullopt;
  return *it;
}

}  // namespace

std::string mcp_server_not_found_text(const std::string& key) { return "MCP server " + backquoted(key) + " not found"; }

Result<std::optional<McpServerRecord>> find_mcp_server_record(const AppState& state, const std::string& key) {
  return with_store(state, [&](const AppStore& store) { return first_match(store_list<McpServerRecord>(store), key); });
}

Result<McpServerRecord> get_mcp_server_record(const AppState& state, const std::string& key) {
  auto found = find_mcp_server_record(state, key);
  if (!found.ok()) return std::move(found).take_error();
  if (!found.value()) return make_error(mcp_server_not_found_text(key));
  return std::move(*found.value());
}

Result<std::optional<McpServerRecord>> find_mcp_server_record_by_id(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<McpServerRecord> {
    const auto& list = store_list<McpServerRecord>(store);
    auto it = std::find_if(list.begin(), list.end(), [&](const McpServerRecord& r) { return r.id == id; });
    if (it == list.end()) return std::nullopt;
    return *it;
  });
}

Result<std::vector<McpServerRecord>> upsert_mcp_server_record(AppState& state, const McpServerRecord& record) {
  register_mcp_server_secrets(record);
  return change_store(state, [&](AppStore& store) {
    auto& list = store_list<McpServerRecord>(store);
    std::erase_if(list, [&](const McpServerRecord& r) { return r.id == record.id || r.name == record.name; });
    list.push_back(record);
    return list;
  });
}

Status replace_mcp_server_records(AppState& state, const std::vector<McpServerRecord>& records) {
  for (const McpServerRecord& record : records) register_mcp_server_secrets(record);
  auto done = change_store(state, [&](AppStore& store) {
    store_list<McpServerRecord>(store) = records;
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

Result<McpServerRemoval> remove_mcp_server_record(AppState& state, const std::string& key) {
  return change_store(state, [&](AppStore& store) {
    auto& list = store_list<McpServerRecord>(store);
    McpServerRemoval removal;
    removal.removed = first_match(list, key);
    std::erase_if(list, [&](const McpServerRecord& r) { return matches(r, key); });
    removal.servers = list;
    return removal;
  });
}

Result<McpServerEnabledChange> set_mcp_server_record_enabled(AppState& state, const std::string& key, bool enabled) {
  auto changed = change_store(state, [&](AppStore& store) -> StoreChange<std::optional<McpServerEnabledChange>> {
    auto& list = store_list<McpServerRecord>(store);
    auto it = std::find_if(list.begin(), list.end(), [&](const McpServerRecord& r) { return matches(r, key); });
    if (it == list.end()) return {std::nullopt, false};
    it->enabled = enabled;
    return {McpServerEnabledChange{*it, list}, true};
  });
  if (!changed.ok()) return std::move(changed).take_error();
  if (!changed.value()) return make_error(mcp_server_not_found_text(key));
  return std::move(*changed.value());
}

Result<Json> mcp_oauth_status(const AppState& state, const std::string& server_id) {
  return with_store(state, [&](const AppStore& store) {
    const auto& list = store_list<McpServerRecord>(store);
    auto it = std::find_if(list.begin(), list.end(), [&](const McpServerRecord& r) { return r.id == server_id; });
    const Json oauth = it != list.end() && it->oauth.is_object() ? it->oauth : Json::object();
    auto enabled = oauth.find("enabled");
    auto token_path = oauth.find("tokenPath");
    return Json{{"success", true},
                {"connected", enabled != oauth.end() && enabled->is_boolean() && enabled->get<bool>()},
                {"tokenPath", token_path != oauth.end() && token_path->is_string() ? *token_path : Json("")}};
  });
}

std::map<std::string, std::string> mcp_env_from_json(const Json& object) {
  std::map<std::string, std::string> env;
  if (!object.is_object()) return env;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().is_string()) continue;
    std::string value = trim_text(it.value().get<std::string>());
    if (!value.empty()) env[it.key()] = std::move(value);
  }
  return env;
}

Json discovered_mcp_source_to_value(const std::string& path, const std::vector<McpServerRecord>& servers) {
  Json list = Json::array();
  for (const McpServerRecord& server : servers) list.push_back(record_to_value(server));
  return Json{{"sourcePath", path}, {"count", servers.size()}, {"servers", std::move(list)}};
}

namespace {

// "scheme://host[:port]/path" of an address: a user name, a password, a
// query or a fragment (where keys are often put) left out.
std::string address_without_secrets(std::string_view url) {
  std::string_view kept = url.substr(0, url.find_first_of("?#"));
  const size_t scheme_end = kept.find("://");
  if (scheme_end == std::string_view::npos) return std::string(kept);
  const size_t authority = scheme_end + 3;
  const size_t path = kept.find('/', authority);
  std::string_view host =
      kept.substr(authority, path == std::string_view::npos ? std::string_view::npos : path - authority);
  if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  std::string out(kept.substr(0, authority));
  out += host;
  if (path != std::string_view::npos) out += kept.substr(path);
  return out;
}

}  // namespace

Json discovered_mcp_source_outline(const std::string& path, const std::vector<McpServerRecord>& servers) {
  Json list = Json::array();
  for (const McpServerRecord& server : servers) {
    Json env_names = Json::array();
    if (server.env)
      for (const auto& [name, value] : *server.env) env_names.push_back(name);
    Json outline{{"id", server.id},
                 {"name", server.name},
                 {"transport", server.transport},
                 {"command", server.command ? Json(*server.command) : Json(nullptr)},
                 {"args", server.args ? Json(*server.args) : Json::array()},
                 {"cwd", server.cwd ? Json(*server.cwd) : Json(nullptr)},
                 {"url", server.url ? Json(address_without_secrets(*server.url)) : Json(nullptr)},
                 {"envNames", std::move(env_names)}};
    list.push_back(std::move(outline));
  }
  return Json{{"sourcePath", path}, {"count", servers.size()}, {"servers", std::move(list)}};
}

Result<Json> list_runtime_hooks(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    Json hooks = Json::array();
    for (const RuntimeHookRecord& hook : store_list<RuntimeHookRecord>(store)) hooks.push_back(record_to_value(hook));
    return hooks;
  });
}

Result<Json> register_runtime_hook(AppState& state, const RuntimeHookRecord& hook) {
  auto done = change_store(state, [&](AppStore& store) {
    store_list<RuntimeHookRecord>(store).push_back(hook);
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return Json{{"success", true}, {"hookId", hook.id}};
}

Result<Json> remove_runtime_hook(AppState& state, const std::string& hook_id) {
  auto done = change_store(state, [&](AppStore& store) {
    std::erase_if(store_list<RuntimeHookRecord>(store), [&](const RuntimeHookRecord& h) { return h.id == hook_id; });
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return Json{{"success", true}};
}

}  // namespace zarvo
