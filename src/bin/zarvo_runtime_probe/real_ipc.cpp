// invoke-real-ipc and invoke-real-ipc-sequence.
#include "bin/zarvo_runtime_probe/real_ipc.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "bin/zarvo_runtime_probe/probe_options.h"
#include "bin/zarvo_runtime_probe/probe_text.h"
#include "bin/zarvo_runtime_probe/real_session_review.h"

namespace probe {

namespace {

constexpr const char* kRequireModelConfig =
    "real IPC probe requires modelConfig with baseURL, apiKey, and modelName. Set ZARVO_TEST_AI_BASE_URL, "
    "ZARVO_TEST_AI_API_KEY, ZARVO_TEST_AI_MODEL and pass --model-config-env, or pass --model-config-json for a "
    "local throwaway config";

// Reads one option shared by both commands; false when `name` is not one.
// `i` moves past a value it takes.
Result<bool> read_app_option(RealAppOptions& app, const std::vector<std::string>& args, size_t& i) {
  const std::string& name = args[i];
  bool takes_value = name == "--host" || name == "--port" || name == "--app-command" || name == "--timeout-seconds" ||
                     name == "--token-file";
  if (name == "--start-app") return app.start_app = true;
  if (name == "--keep-app") return app.keep_app = true;
  if (name == "--isolated-home") return app.isolated_home = true;
  if (!takes_value) return false;
  if (i + 1 >= args.size()) return fail(name + " requires a value");
  const std::string& value = args[++i];
  if (name == "--host") {
    app.daemon.host = value;
  } else if (name == "--app-command") {
    app.app_command = value;
  } else if (name == "--token-file") {
    app.token_file = fs::path(value);
  } else if (name == "--port") {
    Result<uint64_t> port = parse_unsigned(value);
    if (port && *port > 65535) port = fail("number too large to fit in target type");
    if (!port) return fail("invalid --port value: " + port.error());
    app.daemon.port = static_cast<uint16_t>(*port);
    app.port_given = true;
  } else {
    Result<uint64_t> seconds = parse_unsigned(value);
    if (!seconds) return fail("invalid --timeout-seconds value: " + seconds.error());
    if (*seconds == 0) return fail("--timeout-seconds must be greater than 0");
    app.timeout_seconds = *seconds;
  }
  return true;
}

Result<Json> read_json_option(const std::string& name, const std::string& value) {
  Result<Json> parsed = parse_json_text(value);
  if (!parsed) return fail("invalid " + name + " value: " + parsed.error());
  return parsed;
}

// A started app (or none) and the daemon ready to be called, with its token.
struct ReadyDaemon {
  std::unique_ptr<AppProcess> app;
  DaemonAddress daemon;
  DaemonToken token;
};

Result<ReadyDaemon> reach_daemon(const ProbeRoots& roots, const RealAppOptions& options) {
  ReadyDaemon ready;
  ready.daemon = options.daemon;
  // A throwaway home whose app picks its port is started whatever answers
  // at the default port: that would be another app.
  bool fresh = options.start_app && options.isolated_home && !options.port_given;
  if (fresh || !check_daemon_health(ready.daemon)) {
    if (!options.start_app)
      return fail("Zarvo assistant daemon is not reachable at http://" + ready.daemon.host + ":" +
                  std::to_string(ready.daemon.port) +
                  "; start the app first or pass --start-app to launch the zarvo dev app for this probe");
    AppLaunchOptions launch{options.daemon, options.port_given, options.app_command, options.isolated_home,
                            options.keep_app};
    Result<std::unique_ptr<AppProcess>> started = start_desktop_app(roots, launch);
    if (!started) return started.take_error();
    ready.app = std::move(*started);
    if (Status up = wait_for_started_app(*ready.app, ready.daemon, options.timeout_seconds); !up)
      return up.take_error();
  }
  fs::path token_path;
  if (options.token_file) {
    token_path = *options.token_file;
  } else if (ready.app && ready.app->data_dir()) {
    token_path = daemon_token_path(*ready.app->data_dir());
  } else {
    Result<fs::path> data = real_app_data_dir();
    if (!data) return data.take_error();
    token_path = daemon_token_path(*data);
  }
  Result<DaemonToken> token = read_daemon_token(token_path);
  if (!token) return token.take_error();
  ready.token = std::move(*token);
  return ready;
}

std::string request_body(const std::string& channel, const Json& payload) {
  return compact_json_or_display(Json{{"channel", channel}, {"payload", payload}});
}

// A path segment of decimal digits (an optional "+") that fits in 64 bits.
std::optional<uint64_t> index_segment(const std::string& segment) {
  if (segment.empty() || segment == "+") return std::nullopt;
  Result<uint64_t> parsed = parse_unsigned(segment);
  return parsed ? std::optional<uint64_t>(*parsed) : std::nullopt;
}

// Same kind and value, 1 and 1.0 apart.
bool same_json(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same_json(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!same_json(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

}  // namespace

Result<InvokeRealIpcOptions> parse_invoke_real_ipc_options(const std::vector<std::string>& args) {
  InvokeRealIpcOptions options;
  std::optional<std::string> channel;
  for (size_t i = 0; i < args.size(); ++i) {
    Result<bool> shared = read_app_option(options.app, args, i);
    if (!shared) return shared.take_error();
    if (*shared) continue;
    const std::string& name = args[i];
    if (name == "--send") {
      options.send = true;
    } else if (name == "--require-model-config") {
      options.require_model_config = true;
    } else if (name == "--model-config-env") {
      options.model_config_env_prefix = "ZARVO_TEST_AI";
    } else if (name == "--channel" || name == "--payload-json" || name == "--model-config-json" ||
               name == "--model-config-env-prefix") {
      if (i + 1 >= args.size()) return fail(name + " requires a value");
      const std::string& value = args[++i];
      if (name == "--channel") {
        channel = value;
      } else if (name == "--model-config-env-prefix") {
        std::string prefix = trim_unicode_space(value);
        if (prefix.empty()) return fail("--model-config-env-prefix cannot be empty");
        options.model_config_env_prefix = prefix;
      } else {
        Result<Json> parsed = read_json_option(name, value);
        if (!parsed) return parsed.take_error();
        if (name == "--payload-json") options.payload = *parsed;
        else options.model_config_json = *parsed;
      }
    } else {
      return fail("unknown invoke-real-ipc option: " + name);
    }
  }
  options.channel = channel ? trim_unicode_space(*channel) : "";
  if (options.channel.empty()) return fail("invoke-real-ipc requires --channel");
  return options;
}

Result<RealIpcSequenceOptions> parse_real_ipc_sequence_options(const std::vector<std::string>& args) {
  RealIpcSequenceOptions options;
  bool steps_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    Result<bool> shared = read_app_option(options.app, args, i);
    if (!shared) return shared.take_error();
    if (*shared) continue;
    if (args[i] != "--steps-json") return fail("unknown invoke-real-ipc-sequence option: " + args[i]);
    if (i + 1 >= args.size()) return fail("--steps-json requires a value");
    Result<Json> parsed = read_json_option("--steps-json", args[++i]);
    if (!parsed) return parsed.take_error();
    if (!parsed->is_array()) return fail("--steps-json must be a JSON array");
    std::vector<RealIpcStep> steps;
    for (size_t n = 0; n < parsed->size(); ++n) {
      const Json& element = (*parsed)[n];
      RealIpcStep step;
      auto channel = element.is_object() ? element.find("channel") : element.end();
      if (!element.is_object() || channel == element.end() || !channel->is_string() ||
          trim_unicode_space(channel->get<std::string>()).empty())
        return fail("step " + std::to_string(n) + " missing channel");
      step.channel = trim_unicode_space(channel->get<std::string>());
      if (auto payload = element.find("payload"); payload != element.end()) step.payload = *payload;
      if (auto send = element.find("send"); send != element.end()) step.send = send->is_boolean() && send->get<bool>();
      if (auto expect = element.find("expect"); expect != element.end()) {
        if (!expect->is_object()) return fail("step " + std::to_string(n) + " expect must be a JSON object");
        step.expect = *expect;
      }
      steps.push_back(std::move(step));
    }
    options.steps = std::move(steps);
    steps_given = true;
  }
  if (!steps_given) return fail("invoke-real-ipc-sequence requires --steps-json");
  if (options.steps.empty()) return fail("invoke-real-ipc-sequence requires at least one step");
  return options;
}

Result<std::optional<Json>> model_config_from_env(const std::string& prefix) {
  auto read = [&](const std::string& suffix) -> std::optional<std::string> {
    const char* value = std::getenv((prefix + suffix).c_str());
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    std::string trimmed = trim_unicode_space(value);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
  };
  std::optional<std::string> base = read("_BASE_URL"), key = read("_API_KEY"), model = read("_MODEL");
  if (!model) model = read("_MODEL_NAME");
  if (!base && !key && !model) return std::optional<Json>();
  std::vector<std::string> missing;
  if (!base) missing.push_back("BASE_URL");
  if (!key) missing.push_back("API_KEY");
  if (!model) missing.push_back("MODEL or MODEL_NAME");
  if (!missing.empty()) {
    std::string names;
    for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
    return fail("incomplete " + prefix + " model config env; missing " + names);
  }
  return std::optional<Json>(Json{{"baseURL", *base}, {"apiKey", *key}, {"modelName", *model}});
}

Status attach_model_config(Json& payload, const Json& config) {
  if (!config.is_object()) return fail("--model-config-json must be a JSON object");
  if (!payload.is_object()) return fail("payload must be a JSON object to attach modelConfig");
  payload["modelConfig"] = config;
  return done();
}

Result<Json> invoke_real_ipc(const ProbeRoots& roots, const InvokeRealIpcOptions& options) {
  Json payload = options.payload;
  if (options.model_config_env_prefix) {
    Result<std::optional<Json>> from_env = model_config_from_env(*options.model_config_env_prefix);
    if (!from_env) return from_env.take_error();
    if (*from_env)
      if (Status attached = attach_model_config(payload, **from_env); !attached) return attached.take_error();
  }
  if (options.model_config_json)
    if (Status attached = attach_model_config(payload, *options.model_config_json); !attached)
      return attached.take_error();
  if (options.require_model_config) {
    const Json* config = payload.is_object() && payload.contains("modelConfig") ? &payload.at("modelConfig") : nullptr;
    bool complete = config && config->is_object();
    for (const char* key : {"baseURL", "apiKey", "modelName"})
      complete = complete && config->contains(key) && config->at(key).is_string() &&
                 !trim_unicode_space(config->at(key).get<std::string>()).empty();
    if (!complete) return fail(kRequireModelConfig);
  }
  Result<ReadyDaemon> ready = reach_daemon(roots, options.app);
  if (!ready) return ready.take_error();
  Result<std::string> answer = send_real_ipc(ready->daemon, options.send ? "/api/ipc/send" : "/api/ipc/invoke",
                                             request_body(options.channel, payload), ready->token);
  ready->app.reset();  // stopped before the answer is looked at
  if (!answer) return answer.take_error();
  Result<Json> parsed = parse_json_text(*answer);
  if (!parsed) return fail("real IPC returned non-JSON response: " + parsed.error() + "; body=" + *answer);
  return parsed;
}

Status resolve_step_marker(Json& payload, const std::vector<Json>& answers, const std::string& marker,
                           const std::string& read_member, const std::string& write_member) {
  if (!payload.is_object() || !payload.contains(marker)) return done();
  const Json& value = payload.at(marker);
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0)) return done();
  uint64_t k = value.get<uint64_t>();
  if (k < answers.size() && answers[k].is_object() && answers[k].contains(read_member) &&
      answers[k].at(read_member).is_string()) {
    std::string id = trim_unicode_space(answers[k].at(read_member).get<std::string>());
    if (!id.empty()) {
      payload.erase(marker);
      payload[write_member] = id;
      return done();
    }
  }
  return fail("payload requested " + marker + "=" + std::to_string(k) + ", but that response has no " + read_member);
}

Status check_expectation(size_t step, const std::string& path, const Json& expected, const Json& answer) {
  std::string trimmed = trim_unicode_space(path);
  const Json* at = &answer;
  std::string prefix = "step " + std::to_string(step) + " expectation failed: path " + path;
  if (!trimmed.empty()) {
    size_t start = 0;
    for (;;) {
      size_t dot = trimmed.find('.', start);
      std::string segment = trimmed.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      const Json* next = nullptr;
      if (std::optional<uint64_t> index = index_segment(segment)) {
        if (at->is_array() && *index < at->size()) next = &(*at)[*index];
      } else if (!segment.empty() && at->is_object()) {
        auto member = at->find(segment);
        if (member != at->end()) next = &*member;
      }
      if (!next) return fail(prefix + " was missing");
      at = next;
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
  }
  if (!same_json(*at, expected))
    return fail(prefix + " expected " + compact_json_or_display(expected) + " but got " + compact_json_or_display(*at));
  return done();
}

Status run_real_ipc_sequence(const ProbeRoots& roots, const RealIpcSequenceOptions& options) {
  Result<ReadyDaemon> ready = reach_daemon(roots, options.app);
  if (!ready) return ready.take_error();
  std::vector<Json> answers;
  for (size_t n = 0; n < options.steps.size(); ++n) {
    const RealIpcStep& step = options.steps[n];
    Json payload = step.payload;
    if (Status r = resolve_step_marker(payload, answers, "__taskIdFromStep", "id", "taskId"); !r) return r;
    if (Status r = resolve_step_marker(payload, answers, "__jobIdFromStep", "jobId", "jobId"); !r) return r;
    Result<std::string> answer = send_real_ipc(ready->daemon, step.send ? "/api/ipc/send" : "/api/ipc/invoke",
                                               request_body(step.channel, payload), ready->token);
    if (!answer) return answer.take_error();
    Result<Json> parsed = parse_json_text(*answer);
    if (!parsed)
      return fail("real IPC sequence step " + std::to_string(n) + " returned non-JSON response: " + parsed.error() +
                  "; body=" + *answer);
    if (step.expect)
      for (auto it = step.expect->begin(); it != step.expect->end(); ++it)
        if (Status checked = check_expectation(n, it.key(), *it, *parsed); !checked) return checked;
    answers.push_back(std::move(*parsed));
  }
  ready->app.reset();
  Result<std::string> text = pretty_json(Json{{"responses", answers}, {"success", true}});
  if (!text) return text.take_error();
  std::cout << *text << "\n" << std::flush;
  return done();
}

Result<RealIpcCommand> parse_real_ipc_command(const std::string& command, const std::vector<std::string>& arguments) {
  if (command == "invoke-real-ipc") {
    Result<InvokeRealIpcOptions> options = parse_invoke_real_ipc_options(arguments);
    if (!options) return options.take_error();
    return RealIpcCommand{std::move(*options)};
  }
  Result<RealIpcSequenceOptions> options = parse_real_ipc_sequence_options(arguments);
  if (!options) return options.take_error();
  return RealIpcCommand{std::move(*options)};
}

Status run_real_ipc_command(const ProbeRoots& roots, const RealIpcCommand& command) {
  if (const auto* invoke = std::get_if<InvokeRealIpcOptions>(&command.options)) {
    Result<Json> reply = invoke_real_ipc(roots, *invoke);
    if (!reply) return reply.take_error();
    Result<std::string> text = pretty_json(*reply);
    if (!text) return text.take_error();
    std::cout << *text << "\n" << std::flush;
    return done();
  }
  return run_real_ipc_sequence(roots, std::get<RealIpcSequenceOptions>(command.options));
}

}  // namespace probe
