// The escalation store steps each hold the store lock once; no other lock
// is held meanwhile, and events follow once the lock is released.
#include "cli_runtime/escalations.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app_state/store_access.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/environment_modules.h"
#include "helpers/writable_code.h"
#include "cli_runtime/policy.h"
#include "cli_runtime/program_identity.h"
#include "core/local_program_work.h"
#include "core/paths.h"
#include "helpers/file_hash.h"
#include "helpers/inert_words.h"
#include "helpers/json_members.h"
#include "helpers/shell_quoting.h"
#include "events/runtime_events.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "collab/collab_dockets.h"

namespace zarvo {

namespace {

constexpr const char* kTitle = "CLI 需要额外权限";
constexpr const char* kApprovedNote = kCliEscalationApprovedNote;
constexpr const char* kDeniedNote = kCliEscalationDeniedNote;

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json text_or_null(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? *value : Json(nullptr);
}

Json text_elements(const Json& object, const char* key) {
  Json out = Json::array();
  if (const Json* value = member(object, key); value && value->is_array())
    for (const auto& element : *value)
      if (element.is_string()) out.push_back(element);
  return out;
}

void ensure_object(Json& value) {
  if (!value.is_object()) value = Json::object();
}


// The scopes a grant may take: once only where what runs cannot be pinned.
Json offered_scopes(bool once_only) {
  return once_only ? Json::array({"once"}) : Json::array({"once", "session", "always"});
}

// Whether `scope` is among the escalation's offered scopes (all three for an
// escalation stored before scopes were narrowed).
bool scope_offered(const CliEscalationRequestRecord& escalation, const std::string& scope) {
  const Json* offered = member(escalation.metadata, "scopeOptions");
  if (!offered || !offered->is_array()) return true;
  return std::any_of(offered->begin(), offered->end(), [&](const Json& s) { return s == scope; });
}

CliEscalationRequestRecord new_escalation(const std::string& execution_id, const CliExecuteRequest& request,
                                          const CliPermissionEvaluation& evaluation,
                                          const std::optional<CliProgramIdentity>& program, bool once_only) {
  CliEscalationRequestRecord escalation;
  escalation.id = new_cli_escalation_id();
  escalation.execution_id = execution_id;
  escalation.session_id = cli_session_key(request.session_id);
  escalation.task_id = request.task_id;
  escalation.reason = evaluation.reason;
  escalation.requested_permissions = evaluation.requested_permissions;
  escalation.status = CliEscalationStatus::kPending;
  escalation.created_at = now_millis();
  // A name of the workspace on a line of the card shows each character it
  // holds, as the command preview does.
  std::vector<std::string> summary;
  for (const std::string& line : evaluation.permission_summary) summary.push_back(shown_with_unseen_escaped(line));
  std::vector<std::string> details;
  for (const std::string& line : evaluation.request_details) details.push_back(shown_with_unseen_escaped(line));
  escalation.metadata = Json{
      {"commandPreview", evaluation.command_preview},
      {"commandFingerprint", evaluation.command_fingerprint},
      {"description", shown_with_unseen_escaped(evaluation.description)},
      {"permissionSummary", summary},
      {"scopeOptions", offered_scopes(once_only)},
      {"triggeredRules", evaluation.triggered_rules},
      {"requestDetails", details},
      {"workspaceRoot", evaluation.workspace_root ? Json(*evaluation.workspace_root) : Json(nullptr)},
      {"toolId", request.tool_id ? Json(*request.tool_id) : Json(nullptr)},
  };
  if (program) {
    escalation.metadata["programPath"] = program->path;
    escalation.metadata["programSha256"] = program->sha256;
  }
  if (request.from_local_program) escalation.metadata[kStartedByLocalProgram] = true;
  if (request.persons_install) escalation.metadata["personsInstall"] = true;
  return escalation;
}

// The docket the escalation names, or the one made for it, or a new one.
Result<std::pair<ReviewDocketRecord, bool>> open_cli_escalation_review_docket(
    AppState& state, const CliEscalationRequestRecord& escalation) {
  auto opened = change_store(state, [&](AppStore& store) -> Result<std::pair<ReviewDocketRecord, bool>> {
    const auto& dockets = store_list<ReviewDocketRecord>(store);
    if (const Json* id = member(escalation.metadata, "reviewDocketId"); id && id->is_string())
      for (const auto& docket : dockets)
        if (docket.id == id->get_ref<const std::string&>()) return std::pair{docket, false};
    for (const auto& docket : dockets)
      if (docket.source_kind == "cli_escalation" && docket.source_id == escalation.id) return std::pair{docket, false};
    ZARVO_TRY_ASSIGN(ReviewDocketRecord created,
                     collab_create_review_docket(store, cli_escalation_docket_request(escalation)));
    return std::pair{std::move(created), true};
  });
  if (!opened.ok()) return std::move(opened).take_error();
  return std::move(*opened);
}

// Marks the escalation's pending review docket decided. The caller holds the
// store lock.
void close_cli_escalation_dockets(AppStore& store, const std::string& escalation_id, const std::string& decision) {
  const int64_t now = now_millis();
  for (ReviewDocketRecord& docket : store_list<ReviewDocketRecord>(store)) {
    if (docket.source_kind != "cli_escalation" || docket.source_id != escalation_id || docket.status != "pending")
      continue;
    docket.status = decision;
    docket.decided_at = now;
    docket.updated_at = now;
  }
}

}  // namespace

std::string cli_session_key(const std::optional<std::string>& session_id) {
  return session_id && !is_blank(*session_id) ? *session_id : std::string("cli-runtime");
}

bool cli_grant_matches(const CliEscalationRequestRecord& escalation, const std::string& fingerprint,
                       const std::string& session_key, bool from_local_program) {
  if (escalation.status != CliEscalationStatus::kApproved) return false;
  // The session is whatever the caller names: a local program may name
  // the person's chat.
  const Json* mark = member(escalation.metadata, kStartedByLocalProgram);
  if ((mark && mark->is_boolean() && mark->get<bool>()) != from_local_program) return false;
  const Json* stored = member(escalation.metadata, "commandFingerprint");
  if (!stored || !stored->is_string() || stored->get_ref<const std::string&>() != fingerprint) return false;
  const Json* scope = member(escalation.metadata, "approvedScope");
  if (!scope || !scope->is_string()) return false;
  const std::string& text = scope->get_ref<const std::string&>();
  if (!scope_offered(escalation, text)) return false;
  if (text == "always") return true;
  if (text == "session") return escalation.session_id == session_key;
  if (text == "once") {
    const Json* consumed = member(escalation.metadata, "consumedAt");
    return escalation.session_id == session_key && !(consumed && consumed->is_number_integer());
  }
  return false;
}

Json cli_escalation_docket_request(const CliEscalationRequestRecord& escalation) {
  const Json* description = member(escalation.metadata, "description");
  const std::string summary =
      description && description->is_string() ? description->get<std::string>() : "CLI 执行需要额外权限后才能继续。";
  std::string body = summary;
  if (const Json* preview = member(escalation.metadata, "commandPreview");
      preview && preview->is_string() && !is_blank(preview->get_ref<const std::string&>()))
    body += "\n\n命令预览：\n" + preview->get<std::string>();
  // The request's other fields the approval covers (folder, variables,
  // verification commands).
  if (const Json* details = member(escalation.metadata, "requestDetails"); details && details->is_array())
    for (const Json& line : *details)
      if (line.is_string()) body += "\n" + line.get<std::string>();
  // The file that will run, which the approval is bound to.
  if (const Json* path = member(escalation.metadata, "programPath"); path && path->is_string()) {
    body += "\n\n将运行的程序：" + path->get<std::string>();
    if (const Json* digest = member(escalation.metadata, "programSha256"); digest && digest->is_string())
      body += "\nSHA-256：" + digest->get<std::string>();
  }
  const Json* summary_list = member(escalation.metadata, "permissionSummary");
  Json options = Json::array();
  for (const Json& option : {Json{{"id", "once"}, {"label", "仅这一次"}, {"description", "只为当前命令扩权"}},
                             Json{{"id", "session"}, {"label", "当前会话"}, {"description", "本次会话内复用授权"}},
                             Json{{"id", "always"}, {"label", "始终允许"}, {"description", "持久化同类授权策略"}}})
    if (scope_offered(escalation, option["id"].get<std::string>())) options.push_back(option);
  return Json{
      {"sourceKind", "cli_escalation"},
      {"sourceId", escalation.id},
      {"title", kTitle},
      {"summary", summary},
      {"body", trim_text(body)},
      {"decisionType", "approve_reject"},
      {"priority", "high"},
      {"riskLevel", "high"},
      {"proposedAction", Json{{"kind", "cli_escalation"},
                              {"escalationId", escalation.id},
                              {"executionId", escalation.execution_id},
                              {"defaultScope", "once"}}},
      {"evidenceRefs", summary_list && summary_list->is_array() ? *summary_list : Json::array()},
      {"options", options},
  };
}

std::string cli_pinned_folder() { return (app_data_dir() / "cli-runtime" / "pinned").string(); }

std::vector<std::string> cli_writable_folders(AppState& state, const CliEnvironmentRecord& environment,
                                              const std::string& cwd, const CliPermissionGrantSet& asked) {
  std::vector<std::string> folders{(app_data_dir() / "cli-runtime" / "environments").string(), environment.root_path,
                                   cwd};
  if (auto root = policy_workspace_root(state, environment)) folders.push_back(*root);
  for (const std::string& path : asked.paths) folders.push_back(path);
  return folders;
}

Result<CliPolicyDecision> apply_cli_escalation_policy(AppState& state, const std::string& execution_id,
                                                      const CliExecuteRequest& request,
                                                      const CliEnvironmentRecord& environment, const std::string& cwd,
                                                      const CliVariables* vars) {
  auto evaluation = evaluate_cli_escalation_need(request, policy_workspace_root(state, environment), cwd);
  if (!evaluation) return CliPolicyDecision{};
  std::optional<CliProgramIdentity> program;
  WritableCode code;
  if (vars) {
    const std::vector<std::string> writable =
        cli_writable_folders(state, environment, cwd, evaluation->requested_permissions);
    const std::vector<std::string> argv = strip_privilege_prefix(request.argv).first;
    if (!argv.empty())
      program = identify_cli_program(argv[0], with_writable_path_entries_last(*vars, writable), cwd, writable);
    if (program && program->in_writable_folder) {
      // A virtual environment's own Python, said as such, with what to do.
      const std::filesystem::path bin = std::filesystem::path(program->path).parent_path();
      std::error_code ec;
      if (bin.filename() == "bin" && std::filesystem::is_regular_file(bin.parent_path() / "pyvenv.cfg", ec))
        return Error{"「" + trim_text(argv[0]) + "」是工作区中虚拟环境 " + bin.parent_path().string() +
                         " 里的程序，命令可以改写那里的程序和模块，不能为它申请额外权限；把虚拟环境建在工作区之外，"
                         "或用系统的 python3 运行脚本",
                     ErrorKind::Refused};
      return Error{"「" + trim_text(argv[0]) + "」是命令可写目录中的程序（" + program->path +
                       "），可能已被命令改写，不能为它申请额外权限",
                   ErrorKind::Refused};
    }
    // The scripts, modules and configuration it runs from where the
    // sandbox writes are said on the card.
    if (!argv.empty()) {
      code = find_writable_code(argv, program ? program->path : std::string(), cwd, *vars, writable,
                                WritableCodeUse::kEscalation, cli_pinned_folder());
      // A module folder of the environment is said as what it is: the
      // packages installed there, which the agent's commands can rewrite.
      const std::string pythonpath_note = "PYTHONPATH 指向沙箱可写的目录 ";
      for (std::string& note : code.notes)
        if (note.starts_with(pythonpath_note)) {
          const size_t end = note.find("，", pythonpath_note.size());
          const std::string entry =
              note.substr(pythonpath_note.size(),
                          end == std::string::npos ? std::string::npos : end - pythonpath_note.size());
          if (is_environment_module_folder(entry, environment))
            note = "PYTHONPATH 含有" + std::string(environment_scope_words(environment)) +
                   "命令环境里装的 Python 包（" + entry + "），助手的命令可以改写它们" +
                   (end == std::string::npos ? std::string() : note.substr(end));
        }
      if (code.pinned) code.pinned->word += request.argv.size() - argv.size();
      for (auto& [word, file] : code.programs) word += request.argv.size() - argv.size();
      // The card names the program of one walk and the run is handed the
      // file of the finder's: where a folder on the way changed between the
      // two, neither is what the person would approve.
      const size_t first = request.argv.size() - argv.size();
      auto handed = std::find_if(code.programs.begin(), code.programs.end(),
                                 [&](const auto& entry) { return entry.first == first; });
      const bool agree =
          program ? handed != code.programs.end() && handed->second == program->path : handed == code.programs.end();
      if (!agree)
        return Error{"「" + trim_text(argv[0]) + "」所指的程序在检查期间发生了变化（途中的文件夹被改动），" +
                         "无法确定将运行哪个文件，请稍后重试",
                     ErrorKind::Refused};
    }
    // An approval covers this file as it is now, and those it runs with it:
    // another file, or one of them changed, asks again.
    std::string covered = program ? "\x1f" + program->path + "\x1f" + program->sha256 : std::string();
    covered += code.stamp;
    if (!covered.empty())
      evaluation->command_fingerprint = sha256_text_hex(evaluation->command_fingerprint + covered).substr(0, 16);
  }
  // Variables of the request's own not known to load nothing (a program
  // may take code from where one points).
  if (std::vector<std::string> unknown = variables_not_known_inert(request.env); !unknown.empty()) {
    // Their values join the fingerprint: a grant made without them, or with
    // other values, never covers them.
    std::string values;
    for (const std::string& name : unknown) values += "\x1f" + name + "=" + request.env.at(name);
    evaluation->command_fingerprint = sha256_text_hex(evaluation->command_fingerprint + values).substr(0, 16);
    code.once_only = true;
    std::vector<std::string> own;
    for (const std::string& name : unknown)
      if (std::find(request.app_env_names.begin(), request.app_env_names.end(), name) == request.app_env_names.end())
        own.push_back(name);
    if (!own.empty())
      code.notes.push_back("这条命令可能运行工作区中应用无法核对的代码（无法识别：命令自带的环境变量 " +
                           join_texts(own, "、") + "）；只能批准这一次");
    else if (request.persons_install)
      // The person's own install: what it loads is said without the
      // assistant, who asked nothing.
      code.notes.push_back(
          "这次安装在应用为它准备的命令环境中运行，那里的文件不只由应用写入，"
          "应用无法核对它会从那里加载的代码；只能批准这一次");
    else
      code.notes.push_back(
          "这条命令在应用为它准备的命令环境中运行，助手的命令也能改动那里的文件，"
          "应用无法核对它会从那里加载的代码；只能批准这一次");
  }
  if (request.from_local_program)
    code.notes.insert(code.notes.begin(), "这一轮对话由本机的其他程序（通过助手服务）发起，不是你在窗口中发出的");
  if (!code.notes.empty()) {
    for (std::string& note : code.notes) evaluation->permission_summary.push_back(std::move(note));
    evaluation->description = join_texts(evaluation->permission_summary, "；");
  }
  const std::string session_key = cli_session_key(request.session_id);

  auto granted = change_store(state, [&](AppStore& store) {
    StoreChange<std::optional<CliEscalationRequestRecord>> out{std::nullopt, false};
    auto& list = store_list<CliEscalationRequestRecord>(store);
    const CliEscalationRequestRecord* best = nullptr;
    int64_t best_at = 0;
    for (const auto& escalation : list) {
      if (!cli_grant_matches(escalation, evaluation->command_fingerprint, session_key, request.from_local_program))
        continue;
      // What runs cannot be pinned now: a grant for more than once, made
      // while it could, does not cover it.
      if (const Json* scope = member(escalation.metadata, "approvedScope");
          code.once_only && !(scope && *scope == "once"))
        continue;
      const int64_t at = escalation.resolved_at.value_or(escalation.created_at);
      if (!best || at >= best_at) {
        best = &escalation;
        best_at = at;
      }
    }
    if (!best) return out;
    CliEscalationRequestRecord used = *best;
    if (const Json* scope = member(used.metadata, "approvedScope"); scope && *scope == "once") {
      ensure_object(used.metadata);
      used.metadata["consumedAt"] = now_millis();
      used.metadata["consumedByExecutionId"] = execution_id;
      used = put_cli_escalation(store, std::move(used));
      out.changed = true;
    }
    out.value = std::move(used);
    return out;
  });
  ZARVO_TRY_ASSIGN(std::optional<CliEscalationRequestRecord> grant, std::move(granted));
  if (grant) {
    CliPolicyDecision decision{std::move(grant), evaluation->requested_permissions, true, true};
    if (code.pinned) {
      decision.pinned = code.pinned;
      decision.pinned_folder = code.pinned->folder;
    }
    decision.programs = std::move(code.programs);
    decision.variables = std::move(code.variables);
    return decision;
  }

  ZARVO_TRY_ASSIGN(CliEscalationRequestRecord escalation,
                   store_cli_escalation(state,
                                        new_escalation(execution_id, request, *evaluation, program, code.once_only)));
  ZARVO_TRY_ASSIGN(auto docket, open_cli_escalation_review_docket(state, escalation));
  // The review view lists pending dockets again on this event.
  if (docket.second)
    emit_runtime_event(state, "runtime:review-docket-changed", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       Json{{"docketId", docket.first.id}, {"docket", record_to_value(docket.first)}});
  ensure_object(escalation.metadata);
  escalation.metadata["reviewDocketId"] = docket.first.id;
  ZARVO_TRY_ASSIGN(escalation, store_cli_escalation(state, std::move(escalation)));
  return CliPolicyDecision{std::move(escalation), evaluation->requested_permissions, false, false};
}

Result<CliEscalationResolution> approve_cli_escalation(AppState& state, const std::string& escalation_id,
                                                       const std::string& scope) {
  const std::string chosen = text_ascii_lower(trim_view(scope));
  if (chosen != "once" && chosen != "session" && chosen != "always")
    return make_error("scope must be one of once, session, always");
  // What runs cannot be pinned by its files: the grant is for this once.
  ZARVO_TRY_ASSIGN(std::optional<CliEscalationRequestRecord> found, find_cli_escalation(state, escalation_id));
  if (found && found->status == CliEscalationStatus::kPending && !scope_offered(*found, chosen))
    return Error{"这条命令运行的代码无法逐一核对，只能批准这一次", ErrorKind::InvalidInput};
  return resolve_cli_escalation(state, escalation_id, true, chosen, std::string(kApprovedNote));
}

Result<CliEscalationResolution> resolve_cli_escalation(AppState& state, const std::string& escalation_id, bool approve,
                                                       const std::optional<std::string>& scope,
                                                       const std::optional<std::string>& note) {
  struct Decided {
    std::optional<CliEscalationRequestRecord> escalation;
    bool changed = false;
  };
  auto decided = change_store(state, [&](AppStore& store) {
    StoreChange<Decided> out{{}, false};
    auto& list = store_list<CliEscalationRequestRecord>(store);
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == escalation_id; });
    if (found == list.end()) return out;
    if (found->status != CliEscalationStatus::kPending) {
      out.value.escalation = *found;
      return out;
    }
    CliEscalationRequestRecord copy = *found;
    copy.status = approve ? CliEscalationStatus::kApproved : CliEscalationStatus::kDenied;
    copy.resolved_at = now_millis();
    ensure_object(copy.metadata);
    if (scope) copy.metadata["approvedScope"] = *scope;
    if (note && !is_blank(*note)) copy.metadata["resolutionNote"] = *note;
    out.value.escalation = put_cli_escalation(store, std::move(copy));
    out.value.changed = out.changed = true;
    // A decision made beside the review docket closes it the same way.
    // (The review view lists its dockets again on the resolution's event.)
    close_cli_escalation_dockets(store, escalation_id, approve ? "approved" : "rejected");
    return out;
  });
  ZARVO_TRY_ASSIGN(Decided result, std::move(decided));
  if (!result.escalation) return make_error("cli escalation not found: " + escalation_id);
  const CliEscalationRequestRecord& escalation = *result.escalation;
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionRecord> execution, find_cli_execution(state, escalation.execution_id));
  if (!result.changed || !execution) return CliEscalationResolution{escalation, std::move(execution), result.changed};

  CliExecutionRecord updated = *execution;
  if (approve) {
    if (updated.status == CliExecutionStatus::kAwaitingEscalation) updated.status = CliExecutionStatus::kPending;
  } else {
    updated.status = CliExecutionStatus::kCancelled;
    updated.finished_at = now_millis();
  }
  Json metadata = updated.metadata.is_object() ? updated.metadata : Json::object();
  metadata["escalationId"] = escalation.id;
  metadata["escalationStatus"] = cli_escalation_status_to_value(escalation.status);
  metadata["escalationScope"] = scope ? Json(*scope) : Json(nullptr);
  metadata["escalationNote"] = note ? Json(*note) : Json(nullptr);
  metadata["escalationResolvedAt"] = escalation.resolved_at ? Json(*escalation.resolved_at) : Json(nullptr);
  updated.metadata = std::move(metadata);
  ZARVO_TRY_ASSIGN(CliExecutionRecord stored, store_cli_execution(state, std::move(updated)));
  return CliEscalationResolution{escalation, std::move(stored), true};
}

std::string cli_escalation_reason_label(CliEscalationReason reason) {
  switch (reason) {
    case CliEscalationReason::kDangerousCommand: return "命令需要额外确认";
    case CliEscalationReason::kPathOutsideWorkspace: return "将写入工作区外路径";
    case CliEscalationReason::kSensitivePath: return "将访问敏感路径";
    case CliEscalationReason::kNetworkAccess: return "需要网络访问";
    case CliEscalationReason::kGlobalInstall: return "将执行全局安装";
    case CliEscalationReason::kElevatedPrivilege: return "请求提升权限（sudo/doas）";
  }
  return "命令需要额外确认";
}

Json cli_escalation_requested_payload(const CliEscalationRequestRecord& escalation) {
  return Json{{"escalationId", escalation.id},
              {"executionId", escalation.execution_id},
              {"status", cli_escalation_status_to_value(escalation.status)},
              {"title", kTitle},
              {"description", text_or_null(escalation.metadata, "description")},
              {"reason", cli_escalation_reason_label(escalation.reason)},
              {"commandPreview", text_or_null(escalation.metadata, "commandPreview")},
              {"requestDetails", text_elements(escalation.metadata, "requestDetails")},
              {"permissionSummary", text_elements(escalation.metadata, "permissionSummary")},
              {"scopeOptions", text_elements(escalation.metadata, "scopeOptions")},
              {"reviewDocketId", text_or_null(escalation.metadata, "reviewDocketId")},
              {"personsInstall", json_bool_member(escalation.metadata, "personsInstall").value_or(false)},
              {"createdAt", escalation.created_at}};
}

Json cli_escalation_resolved_payload(const CliEscalationRequestRecord& escalation) {
  Json summary = text_or_null(escalation.metadata, "resolutionNote");
  if (summary.is_null())
    summary = escalation.status == CliEscalationStatus::kPending    ? "cli escalation is still pending"
              : escalation.status == CliEscalationStatus::kApproved ? kApprovedNote
                                                                    : kDeniedNote;
  return Json{{"escalationId", escalation.id},
              {"executionId", escalation.execution_id},
              {"status", cli_escalation_status_to_value(escalation.status)},
              {"scope", text_or_null(escalation.metadata, "approvedScope")},
              {"summary", summary},
              {"resolvedAt", escalation.resolved_at ? Json(*escalation.resolved_at) : Json(nullptr)}};
}

void emit_cli_escalation_requested(const AppState& state, const CliExecutionRecord& execution,
                                   const CliEscalationRequestRecord& escalation) {
  emit_runtime_event(state, "runtime:cli-escalation-requested", execution.session_id, execution.task_id,
                     execution.runtime_id, std::nullopt, cli_escalation_requested_payload(escalation));
}

void emit_cli_escalation_resolved(const AppState& state, const std::optional<CliExecutionRecord>& execution,
                                  const CliEscalationRequestRecord& escalation) {
  OptText session = execution ? execution->session_id : escalation.session_id;
  OptText task = execution && execution->task_id ? execution->task_id : escalation.task_id;
  OptText runtime = execution ? execution->runtime_id : std::nullopt;
  emit_runtime_event(state, "runtime:cli-escalation-resolved", session, task, runtime, std::nullopt,
                     cli_escalation_resolved_payload(escalation));
}

}  // namespace zarvo
