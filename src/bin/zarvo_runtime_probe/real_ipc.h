// The commands that drive a running zarvo through its assistant daemon:
// invoke-real-ipc (one channel call, with an optional model configuration)
// and invoke-real-ipc-sequence (calls in a row, later ones taking ids out of
// earlier answers, each able to check its own answer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bin/zarvo_runtime_probe/app_launch.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"

namespace probe {

// What both commands share: where the daemon is, and the app start.
struct RealAppOptions {
  DaemonAddress daemon;
  bool port_given = false;
  bool start_app = false;
  bool keep_app = false;
  bool isolated_home = false;
  std::optional<std::string> app_command;
  uint64_t timeout_seconds = 120;
  std::optional<fs::path> token_file;
};

struct InvokeRealIpcOptions {
  RealAppOptions app;
  std::string channel;
  Json payload = Json::object();
  bool send = false;
  std::optional<std::string> model_config_env_prefix;
  std::optional<Json> model_config_json;
  bool require_model_config = false;
};

struct RealIpcStep {
  std::string channel;
  Json payload = Json::object();
  bool send = false;
  std::optional<Json> expect;
};

struct RealIpcSequenceOptions {
  RealAppOptions app;
  std::vector<RealIpcStep> steps;
};

Result<InvokeRealIpcOptions> parse_invoke_real_ipc_options(const std::vector<std::string>& arguments);
Result<RealIpcSequenceOptions> parse_real_ipc_sequence_options(const std::vector<std::string>& arguments);

// The model configuration from P_BASE_URL, P_API_KEY, P_MODEL (or
// P_MODEL_NAME): nothing when none is set, an error when only some are.
Result<std::optional<Json>> model_config_from_env(const std::string& prefix);
Status attach_model_config(Json& payload, const Json& config);

Status resolve_step_marker(Json& payload, const std::vector<Json>& answers, const std::string& marker,
                           const std::string& read_member, const std::string& write_member);
Status check_expectation(size_t step, const std::string& path, const Json& expected, const Json& answer);

Result<Json> invoke_real_ipc(const ProbeRoots& roots, const InvokeRealIpcOptions& options);
Status run_real_ipc_sequence(const ProbeRoots& roots, const RealIpcSequenceOptions& options);

// The dispatcher's view: the options read before the roots are found.
struct RealIpcCommand {
  std::variant<InvokeRealIpcOptions, RealIpcSequenceOptions> options;
};
Result<RealIpcCommand> parse_real_ipc_command(const std::string& command, const std::vector<std::string>& arguments);
Status run_real_ipc_command(const ProbeRoots& roots, const RealIpcCommand& command);

}  // namespace probe
