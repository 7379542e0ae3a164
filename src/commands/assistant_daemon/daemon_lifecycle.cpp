// The daemon's start, stop, configuration and status.
#include "commands/assistant_daemon/daemon_lifecycle.h"

#include <variant>

#include "app_state/store_access.h"
#include "assistant_core/assistant_daemon_runtime.h"
#include "assistant_core/assistant_state_access.h"
#include "logging/store_secrets.h"
#include "assistant_core/daemon_status_view.h"
#include "assistant_core/daemon_token.h"
#include "commands/assistant_daemon/weixin_sidecar.h"
#include "commands/assistant_daemon/weixin_sidecar_code.h"
#include "commands/caller_rules.h"
#include "commands/dispatch.h"
#include "helpers/secret_mask.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"

namespace zarvo {

namespace {

constexpr std::string_view kPreparingText = "Torvane assistant daemon is preparing local listener.";
constexpr std::string_view kRunningText = "Torvane assistant daemon local listener is running.";
constexpr std::string_view kSidecarFailedText = "Torvane assistant daemon is running; sidecar failed: ";
constexpr std::string_view kStoppedText = "Torvane assistant daemon stopped.";
constexpr std::string_view kWebsocketRefusal = "Feishu websocket 接入尚未实现，请先切回 webhook 模式。";

std::filesystem::path data_folder(const AppState& state) { return state.store_path.parent_path(); }

// A channel value from a payload, with each masked secret put back from the
// stored value (or dropped when nothing is stored).
Json keep_stored_secrets(Json incoming, const Json& stored) {
  if (!incoming.is_object()) return incoming;
  for (auto it = incoming.begin(); it != incoming.end();) {
    if (is_daemon_channel_secret(it.key()) && is_masked_secret(*it)) {
      auto kept = stored.is_object() ? stored.find(it.key()) : stored.end();
      if (stored.is_object() && kept != stored.end() && kept->is_string()) {
        *it = *kept;
      } else {
        it = incoming.erase(it);
        continue;
      }
    }
    ++it;
  }
  return incoming;
}

void merge_config(AssistantStateRecord& record, const Json& payload) {
  if (!payload.is_object()) return;
  auto boolean = [&](const char* key, bool& field) {
    if (auto it = payload.find(key); it != payload.end() && it->is_boolean()) field = it->get<bool>();
  };
  boolean("enabled", record.enabled);
  boolean("autoStart", record.auto_start);
  boolean("keepAliveWhenNoWindow", record.keep_alive_when_no_window);
  if (auto host = payload.find("host"); host != payload.end() && host->is_string()) {
    std::string trimmed = trim_text(host->get_ref<const std::string&>());
    if (!trimmed.empty()) record.host = trimmed;
  }
  if (auto port = payload.find("port"); port != payload.end()) {
    if (port->is_number_integer()) {
      record.port = port->is_number_unsigned() && port->get<uint64_t>() > uint64_t(INT64_MAX) ? record.port
                                                                                              : port->get<int64_t>();
    }
  }
  auto channel = [&](const char* key, Json& field) {
    if (auto it = payload.find(key); it != payload.end()) field = keep_stored_secrets(*it, field);
  };
  channel("feishu", record.feishu);
  channel("relay", record.relay);
  channel("weixin", record.weixin);
  channel("knowledgeApi", record.knowledge_api);
}

Result<Json> change_daemon_record(AppState& state, const std::function<void(AssistantStateRecord&)>& change) {
  return change_store(state, [&](AppStore& store) {
    AssistantStateRecord& record = store_assistant_state(store);
    change(record);
    // A secret or token the change brought is redacted from here on.
    register_record_secrets(record);
    return daemon_status_json(record);
  });
}

Result<Json> update_daemon_running_status(AppState& state, const SidecarOutcome& outcome) {
  return change_daemon_record(state, [&](AssistantStateRecord& record) {
    record.listening = true;
    record.last_error = std::string(kRunningText);
    if (std::holds_alternative<SidecarNotStarted>(outcome) || !record.weixin.is_object()) return;
    if (auto* started = std::get_if<SidecarStarted>(&outcome)) {
      record.weixin["sidecarRunning"] = true;
      record.weixin["sidecarPid"] = started->pid;
      record.weixin.erase("sidecarNeedsApproval");
    } else if (auto* failed = std::get_if<SidecarFailed>(&outcome)) {
      record.weixin["sidecarRunning"] = false;
      record.weixin["lastSidecarError"] = failed->error;
      if (failed->needs_approval) record.weixin["sidecarNeedsApproval"] = true;
      record.last_error = std::string(kSidecarFailedText) + failed->error;
    }
  });
}

Result<Json> record_daemon_stopped(AppState& state) {
  return change_daemon_record(state, [](AssistantStateRecord& record) {
    record.listening = false;
    record.enabled = false;
    if (record.weixin.is_object()) {
      record.weixin["sidecarRunning"] = false;
      record.weixin.erase("sidecarPid");
    }
    record.last_error = std::string(kStoppedText);
  });
}

Status emit_current_status(AppState& state) {
  ZARVO_TRY_ASSIGN(AssistantStateRecord record, read_assistant_state(state));
  emit_daemon_status(record);
  return {};
}

Result<std::shared_ptr<DaemonListener>> open_listener(AppState& state, const AssistantStateRecord& record,
                                                      AssistantDaemonRuntime& runtime) {
  ZARVO_TRY_ASSIGN(std::string token, ensure_daemon_token(data_folder(state)));
  runtime.token->set(token);
  DaemonRouteContext context;
  context.state = &state;
  context.invoke = [](AppState& target, std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(target, channel, payload, ChannelCaller::Outside);
  };
  context.refusal = [](const AppState& target, std::string_view channel,
                       const Json& payload) -> std::optional<std::string> {
    CallerVerdict verdict = judge_caller(target, channel, payload, ChannelCaller::Outside);
    if (auto* refused = std::get_if<CallerRefused>(&verdict)) return std::move(refused->text);
    return std::nullopt;
  };
  context.token = runtime.token;
  return start_daemon_listener(
      record.host, record.port,
      [context](const DaemonRequest& request) { return serve_daemon_request(context, request); },
      [](const std::string& line) { emit_daemon_log(line); }, DaemonListenerLimits{},
      [context](const DaemonRequest& request) { return judge_daemon_request_head(context, request); },
      [context](const DaemonRequest& request) { return judge_daemon_request_head_at_once(context, request); });
}

// How a start left the listener: running as the record asks; still running
// on the earlier host and port because the new ones could not be bound; or
// none running (`stopped_old`: the earlier one was stopped for the new one).
struct ListenerPlaced {};
struct ListenerKept {
  RunningDaemonListener running;
  std::string error;
};
struct ListenerFailed {
  std::string error;
  bool stopped_old = false;
};
using ListenerOutcome = std::variant<ListenerPlaced, ListenerKept, ListenerFailed>;

bool listener_matches(const RunningDaemonListener& running, const AssistantStateRecord& record) {
  return trim_text(running.host) == trim_text(record.host) &&
         (record.port == running.port || record.port == running.bound_port);
}

RunningDaemonListener running_listener(const AssistantStateRecord& record, std::shared_ptr<DaemonListener> listener) {
  return RunningDaemonListener{record.host, record.port, daemon_listener_port(*listener), std::move(listener)};
}

// Under the listener lock: a running listener on the record's host and port
// is kept; one on other ones is replaced. The new one is bound while the old
// one still runs, so a port that cannot be bound leaves the old one serving;
// only when the new address needs the old one's port is the old one stopped
// first (and started again where the new one fails).
ListenerOutcome place_listener(AppState& state, const AssistantStateRecord& record, AssistantDaemonRuntime& runtime,
                               std::optional<RunningDaemonListener>& running) {
  if (running && listener_matches(*running, record)) return ListenerPlaced{};
  auto opened = open_listener(state, record, runtime);
  if (opened.ok()) {
    std::optional<RunningDaemonListener> old = std::move(running);
    running = running_listener(record, *opened);
    if (old) stop_daemon_listener(*old->listener);
    return ListenerPlaced{};
  }
  if (!running) return ListenerFailed{opened.error()};
  if (record.port != running->bound_port) return ListenerKept{*running, opened.error()};
  RunningDaemonListener old = std::move(*running);
  running.reset();
  stop_daemon_listener(*old.listener);
  if (auto again = open_listener(state, record, runtime); again.ok()) {
    running = running_listener(record, *again);
    return ListenerPlaced{};
  }
  AssistantStateRecord earlier = record;
  earlier.host = old.host;
  earlier.port = old.bound_port;
  auto restored = open_listener(state, earlier, runtime);
  if (!restored.ok()) return ListenerFailed{opened.error(), true};
  running = RunningDaemonListener{old.host, old.port, daemon_listener_port(**restored), *restored};
  return ListenerKept{*running, opened.error()};
}

// A start that could not move the listener: the record names the host and
// port it still listens on.
Status record_listener_kept(AppState& state, const RunningDaemonListener& running) {
  ZARVO_TRY_STATUS(change_daemon_record(state, [&](AssistantStateRecord& record) {
    record.host = running.host;
    record.port = running.port;
    record.listening = true;
    record.last_error = std::string(kRunningText);
  }));
  return {};
}

// A start that stopped the listener for a new address it then could not bind.
Status record_listener_lost(AppState& state, const std::string& error) {
  ZARVO_TRY_STATUS(change_daemon_record(state, [&](AssistantStateRecord& record) {
    record.listening = false;
    record.last_error = error;
  }));
  return {};
}

// The sidecar's pid, taken out of the runtime.
std::optional<pid_t> take_sidecar(AssistantDaemonRuntime& runtime) {
  auto taken = runtime.sidecar.with([](std::optional<RunningSidecar>& sidecar) {
    std::optional<pid_t> pid;
    if (sidecar) pid = sidecar->pid;
    sidecar.reset();
    return pid;
  });
  return taken.ok() ? *taken : std::nullopt;
}


// The sidecar approval the record keeps once `payload` is merged: only the
// person's own configuration (these channels are the window's alone) gives
// one, never a value of the payload. A launch the person set or changed is
// approved as its code stands now; an unchanged one keeps its approval
// unless the payload asks for it again ("approveSidecar", after a change of
// its code was told).
std::optional<Json> sidecar_approval_after(AppState& state, const AssistantStateRecord& current, const Json& payload) {
  std::optional<Json> kept;
  if (current.weixin.is_object())
    if (auto it = current.weixin.find("sidecarApproval"); it != current.weixin.end()) kept = *it;
  AssistantStateRecord merged = current;
  merge_config(merged, payload);
  auto launch = sidecar_launch_of(merged.weixin);
  if (!launch) return kept;
  const Json* weixin = payload.is_object() && payload.contains("weixin") ? &payload["weixin"] : nullptr;
  const bool asked = weixin && weixin->is_object() && weixin->value("approveSidecar", false) == true;
  const SidecarCode code = judge_sidecar_code(*launch, sidecar_code_ground(state));
  if (!code.names_writable || code.unpinnable) return kept;
  const bool same_launch = kept && kept->is_object() && kept->value("launch", std::string()) == code.launch;
  if (asked || !same_launch) return sidecar_approval_value(code);
  return kept;
}

}  // namespace

Result<Json> apply_daemon_config(AppState& state, const Json& payload, bool start) {
  ZARVO_TRY_ASSIGN(AssistantStateRecord current, read_assistant_state(state));
  // The code is read and copied before the store is changed.
  const std::optional<Json> approval = sidecar_approval_after(state, current, payload);
  return change_daemon_record(state, [&](AssistantStateRecord& record) {
    merge_config(record, payload);
    if (record.weixin.is_object()) {
      record.weixin.erase("approveSidecar");
      if (approval) {
        if (record.weixin.value("sidecarApproval", Json()) != *approval) record.weixin.erase("sidecarNeedsApproval");
        record.weixin["sidecarApproval"] = *approval;
      } else {
        record.weixin.erase("sidecarApproval");
      }
    }
    if (start) {
      record.enabled = true;
      record.lock_state = "owner";
      record.last_error = std::string(kPreparingText);
    }
  });
}

Result<std::optional<Json>> start_assistant_daemon(AppState& state, bool restore) {
  ZARVO_TRY_ASSIGN(AssistantStateRecord record, read_assistant_state(state));
  if (!record.enabled || (restore && !record.auto_start)) return std::optional<Json>();
  if (record.feishu.is_object()) {
    auto mode = record.feishu.find("receiveMode");
    if (mode != record.feishu.end() && mode->is_string() && mode->get<std::string>() == "websocket") {
      ZARVO_TRY_STATUS(change_daemon_record(state, [](AssistantStateRecord& stored) {
        stored.last_error = std::string(kWebsocketRefusal);
      }));
      (void)emit_current_status(state);
      return Error{std::string(kWebsocketRefusal)};
    }
  }
  AssistantDaemonRuntime& runtime = assistant_daemon_runtime(state);
  auto opened = runtime.listener.with([&](std::optional<RunningDaemonListener>& running) -> ListenerOutcome {
    return place_listener(state, record, runtime, running);
  });
  if (!opened.ok()) return Error{opened.error()};
  if (auto* kept = std::get_if<ListenerKept>(&*opened)) {
    // The listener that runs is what the record shows, and the start's refusal.
    ZARVO_TRY_STATUS(record_listener_kept(state, kept->running));
    (void)emit_current_status(state);
    return Error{kept->error};
  }
  if (auto* failed = std::get_if<ListenerFailed>(&*opened)) {
    if (failed->stopped_old) {
      ZARVO_TRY_STATUS(record_listener_lost(state, failed->error));
      (void)emit_current_status(state);
    }
    return Error{failed->error};
  }
  auto outcome = runtime.sidecar.with([&](std::optional<RunningSidecar>& sidecar) -> SidecarOutcome {
    if (sidecar) return SidecarStarted{sidecar->pid};
    SidecarOutcome started = start_weixin_sidecar(record.weixin, sidecar_code_ground(state));
    if (auto* child = std::get_if<SidecarStarted>(&started)) sidecar = RunningSidecar{child->pid, child->hold};
    return started;
  });
  if (!outcome.ok()) return Error{outcome.error()};
  ZARVO_TRY_ASSIGN(Json view, update_daemon_running_status(state, *outcome));
  ZARVO_TRY_STATUS(emit_current_status(state));
  return std::optional<Json>(std::move(view));
}

Result<Json> stop_assistant_daemon(AppState& state) {
  AssistantDaemonRuntime& runtime = assistant_daemon_runtime(state);
  // A broken listener lock leaves the listener alone; the stop goes on.
  (void)runtime.listener.with([](std::optional<RunningDaemonListener>& running) {
    if (!running) return;
    std::shared_ptr<DaemonListener> listener = running->listener;
    running.reset();
    stop_daemon_listener(*listener);
  });
  if (auto pid = take_sidecar(runtime)) end_sidecar_process(*pid);
  ZARVO_TRY_ASSIGN(Json view, record_daemon_stopped(state));
  ZARVO_TRY_STATUS(emit_current_status(state));
  return view;
}

Result<Json> get_daemon_status(AppState& state) {
  auto start = now_millis_u128();
  auto view = with_store(state, [](const AppStore& store) { return daemon_status_json(store_assistant_state(store)); });
  if (!view.ok()) return view;
  log_timing(state, "settings", "assistant:daemon-status:" + std::to_string(static_cast<uint64_t>(start)),
             "assistant:daemon-status", start);
  return view;
}

void end_assistant_daemon_at_exit(AppState& state) {
  if (!state.assistant_daemon) return;
  AssistantDaemonRuntime& runtime = *state.assistant_daemon;
  if (auto pid = take_sidecar(runtime)) end_sidecar_process(*pid);
}

Result<std::string> daemon_access_token(AppState& state) { return ensure_daemon_token(data_folder(state)); }

Result<std::string> rotate_daemon_access_token(AppState& state) {
  ZARVO_TRY_ASSIGN(std::string token, rotate_daemon_token(data_folder(state)));
  assistant_daemon_runtime(state).token->set(token);
  return token;
}

}  // namespace zarvo
