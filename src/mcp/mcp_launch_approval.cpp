// The approvals file: one digest per server id, written 0600 through a
// temporary file and a rename, read leniently (an unreadable file approves
// nothing).
#include "mcp/mcp_launch_approval.h"

#include <mutex>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_basics.h"
#include "host_impl/file_hash.h"
#include "json/json_parse.h"
#include "json/json_write.h"

namespace zarvo {

namespace {

std::mutex& approvals_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::filesystem::path approvals_path() { return app_data_dir() / "mcp-approvals.json"; }

Json read_approvals() {
  auto text = read_file_text(approvals_path());
  if (!text.ok()) return Json::object();
  auto parsed = parse_bounded_json(text.value());
  return parsed.ok() && parsed.value().is_object() ? std::move(parsed).value() : Json::object();
}

Status write_approvals(const Json& approvals) {
  ZARVO_TRY_STATUS(create_private_dirs(app_data_dir()));
  return write_file_atomic(approvals_path(), json_compact_text(approvals), 0600);
}

Json bearer_variable(const McpServerRecord& record) {
  if (!record.oauth.is_object()) return nullptr;
  const Json::json_pointer nested("/zarvo/bearerTokenEnvVar");
  if (record.oauth.contains(nested)) return record.oauth.at(nested);
  auto it = record.oauth.find("bearerTokenEnvVar");
  return it != record.oauth.end() ? *it : Json(nullptr);
}

}  // namespace

std::string mcp_launch_digest(const McpServerRecord& record) {
  Json what{{"args", record.args ? Json(*record.args) : Json(nullptr)},
            {"bearerTokenEnvVar", bearer_variable(record)},
            {"command", record.command ? Json(*record.command) : Json(nullptr)},
            {"cwd", record.cwd ? Json(*record.cwd) : Json(nullptr)},
            {"env", record.env ? Json(*record.env) : Json(nullptr)},
            {"transport", record.transport},
            {"url", record.url ? Json(*record.url) : Json(nullptr)}};
  return sha256_text_hex(json_compact_text(what));
}

Status approve_mcp_server_launch(const McpServerRecord& record) {
  std::lock_guard lock(approvals_lock());
  Json approvals = read_approvals();
  approvals[record.id] = mcp_launch_digest(record);
  return write_approvals(approvals);
}

bool is_mcp_server_launch_approved(const McpServerRecord& record) {
  std::lock_guard lock(approvals_lock());
  const Json approvals = read_approvals();
  auto it = approvals.find(record.id);
  return it != approvals.end() && it->is_string() && *it == mcp_launch_digest(record);
}

Status forget_mcp_server_launch(const std::string& server_id) {
  std::lock_guard lock(approvals_lock());
  Json approvals = read_approvals();
  if (!approvals.contains(server_id)) return ok_status();
  approvals.erase(server_id);
  return write_approvals(approvals);
}

Status retain_mcp_server_launches(const std::vector<McpServerRecord>& servers) {
  std::lock_guard lock(approvals_lock());
  Json approvals = read_approvals();
  Json kept = Json::object();
  for (const McpServerRecord& server : servers) {
    if (auto it = approvals.find(server.id); it != approvals.end()) kept[server.id] = *it;
  }
  if (kept.size() == approvals.size()) return ok_status();
  return write_approvals(kept);
}

std::string mcp_launch_not_approved_text(const McpServerRecord& record) {
  return "MCP server `" + record.name + "` has not been approved to connect; approve it in the MCP view";
}

}  // namespace zarvo
