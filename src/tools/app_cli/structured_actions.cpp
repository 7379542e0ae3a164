#include "tools/app_cli/structured_actions.h"

#include <array>
#include <vector>

#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/authoring_target.h"

namespace zarvo {

namespace {

using K = ActionTargetKind;

constexpr auto kRows = std::to_array<StructuredActionRow>({
    {"webfetch", K::Namespace, "web", "fetch", ""},
    {"voiceget", K::Namespace, "voice", "get", ""},
    {"voicelist", K::Namespace, "voice", "list", ""},
    {"voiceclone", K::Namespace, "voice", "clone", ""},
    {"voicespeech", K::Namespace, "voice", "speech", ""},
    {"voicedelete", K::Namespace, "voice", "delete", ""},
    {"voicebindasset", K::Namespace, "voice", "bind-asset", ""},
    {"memoryadd", K::Namespace, "memory", "add", ""},
    {"memorylist", K::Namespace, "memory", "list", ""},
    {"memorysearch", K::Namespace, "memory", "search", ""},
    {"memoryrecall", K::Namespace, "memory", "recall", ""},
    {"memoryupdate", K::Namespace, "memory", "update", ""},
    {"memoryarchive", K::Namespace, "memory", "archive", ""},
    {"memorydiagnostics", K::Namespace, "memory", "diagnostics", ""},
    {"memoryrebuildindex", K::Namespace, "memory", "rebuild-index", ""},
    {"mediaedit", K::Namespace, "media", "edit", ""},
    {"mediatranscribe", K::Namespace, "media", "transcribe", ""},
    {"mediavideoretalk", K::Namespace, "media", "video-retalk", ""},
    {"assetsget", K::Namespace, "subjects", "get", ""},
    {"subjectsget", K::Namespace, "subjects", "get", ""},
    {"assetssearch", K::Namespace, "subjects", "search", ""},
    {"subjectssearch", K::Namespace, "subjects", "search", ""},
    {"assetsdelete", K::Namespace, "subjects", "delete", ""},
    {"subjectsdelete", K::Namespace, "subjects", "delete", ""},
    {"assetscreate", K::Namespace, "subjects", "create", ""},
    {"subjectscreate", K::Namespace, "subjects", "create", ""},
    {"assetsupdate", K::Namespace, "subjects", "update", ""},
    {"subjectsupdate", K::Namespace, "subjects", "update", ""},
    {"mcpadd", K::Namespace, "mcp", "add", ""},
    {"mcpget", K::Namespace, "mcp", "get", ""},
    {"mcplist", K::Namespace, "mcp", "list", ""},
    {"mcpsave", K::Namespace, "mcp", "save", ""},
    {"mcptest", K::Namespace, "mcp", "test", ""},
    {"mcpcall", K::Namespace, "mcp", "call", ""},
    {"mcpremove", K::Namespace, "mcp", "remove", ""},
    {"mcpdelete", K::Namespace, "mcp", "remove", ""},
    {"mcpenable", K::Namespace, "mcp", "enable", ""},
    {"mcpdisable", K::Namespace, "mcp", "disable", ""},
    {"mcpsessions", K::Namespace, "mcp", "sessions", ""},
    {"mcplisttools", K::Namespace, "mcp", "list-tools", ""},
    {"mcplistresources", K::Namespace, "mcp", "list-resources", ""},
    {"mcplistresourcetemplates", K::Namespace, "mcp", "list-resource-templates", ""},
    {"mcpdisconnect", K::Namespace, "mcp", "disconnect", ""},
    {"mcpdisconnectall", K::Namespace, "mcp", "disconnect-all", ""},
    {"mcpdiscoverlocal", K::Namespace, "mcp", "discover-local", ""},
    {"mcpimportlocal", K::Namespace, "mcp", "import-local", ""},
    {"mcpoauthstatus", K::Namespace, "mcp", "oauth-status", ""},
    {"skillslist", K::Namespace, "skills", "list", ""},
    {"skillsinvoke", K::Namespace, "skills", "invoke", ""},
    {"skillsinstallfromrepo", K::Namespace, "skills", "install-from-repo", ""},
    {"skillsinstallfromgithub", K::Namespace, "skills", "install-from-repo", ""},
    {"skillsuninstall", K::Namespace, "skills", "uninstall", ""},
    {"skillsdelete", K::Namespace, "skills", "uninstall", ""},
    {"torvaneprofilebundle", K::Namespace, "torvane", "profile-bundle", ""},
    {"torvaneprofileread", K::Namespace, "torvane", "profile-read", ""},
    {"torvaneprofileupdate", K::Namespace, "torvane", "profile-update", ""},
    {"torvanerunnerstatus", K::Namespace, "torvane", "runner-status", ""},
    {"torvanerunnerstart", K::Namespace, "torvane", "runner-start", ""},
    {"torvanerunnerstop", K::Namespace, "torvane", "runner-stop", ""},
    {"torvanerunnersetconfig", K::Namespace, "torvane", "runner-set-config", ""},
    {"torvanetaskpreview", K::Namespace, "torvane", "task-preview", ""},
    {"torvanetaskcreate", K::Namespace, "torvane", "task-create", ""},
    {"torvanetaskconfirm", K::Namespace, "torvane", "task-confirm", ""},
    {"torvanetaskupdate", K::Namespace, "torvane", "task-update", ""},
    {"torvanetaskcancel", K::Namespace, "torvane", "task-cancel", ""},
    {"torvanetasklist", K::Namespace, "torvane", "task-list", ""},
    {"torvanetaskstats", K::Namespace, "torvane", "task-stats", ""},
    {"runtimequery", K::Namespace, "runtime", "query", ""},
    {"runtimegetcheckpoints", K::Namespace, "runtime", "get-checkpoints", ""},
    {"runtimegettoolresults", K::Namespace, "runtime", "get-tool-results", ""},
    {"runtimetaskscreate", K::Namespace, "runtime", "tasks", "create"},
    {"runtimetaskslist", K::Namespace, "runtime", "tasks", "list"},
    {"runtimetasksget", K::Namespace, "runtime", "tasks", "get"},
    {"runtimetasksresume", K::Namespace, "runtime", "tasks", "resume"},
    {"runtimetaskscancel", K::Namespace, "runtime", "tasks", "cancel"},
    {"cliruntimedetect", K::Namespace, "cli_runtime", "detect", ""},
    {"cliruntimediscover", K::Namespace, "cli_runtime", "discover", ""},
    {"cliruntimeinspect", K::Namespace, "cli_runtime", "inspect", ""},
    {"cliruntimediagnose", K::Namespace, "cli_runtime", "diagnose", ""},
    {"cliruntimeinstall", K::Namespace, "cli_runtime", "install", ""},
    {"cliruntimeexecute", K::Namespace, "cli_runtime", "execute", ""},
    {"cliruntimeverify", K::Namespace, "cli_runtime", "verify", ""},
    {"cliruntimeenvironmentlist", K::Namespace, "cli_runtime", "environment", "list"},
    {"cliruntimeenvironmentcreate", K::Namespace, "cli_runtime", "environment", "create"},
    {"cliruntimeexecutionget", K::Namespace, "cli_runtime", "execution", "get"},
    {"cliruntimegetexecution", K::Namespace, "cli_runtime", "execution", "get"},
    {"cliruntimeescalationapprove", K::Namespace, "cli_runtime", "escalation", "approve"},
    {"cliruntimeescalationdeny", K::Namespace, "cli_runtime", "escalation", "deny"},
    {"imagegenerate", K::Namespace, "image", "generate", ""},
    {"videogenerate", K::Namespace, "video", "generate", ""},
    {"manuscriptslist", K::Namespace, "manuscripts", "list", ""},
    {"manuscriptsread", K::Namespace, "manuscripts", "read", ""},
    {"videoanalyze", K::Dedicated, "video.analyze", "", ""},
    {"approvalrequest", K::Dedicated, "approval.request", "", ""},
    {"sessionresourcesget", K::Dedicated, "session_resources.get", "", ""},
    {"sessionresourceslist", K::Dedicated, "session_resources.list", "", ""},
    {"manuscriptswritecurrent", K::Dedicated, "manuscripts.writeCurrent", "", ""},
    {"manuscriptscreateproject", K::Dedicated, "manuscripts.createProject", "", ""},
    {"generationjoblist", K::Channel, "generation:list-jobs", "", ""},
    {"generationjobslist", K::Channel, "generation:list-jobs", "", ""},
    {"generationjobget", K::Channel, "generation:get-job", "", ""},
    {"generationjobsget", K::Channel, "generation:get-job", "", ""},
    {"assetscategorieslist", K::Channel, "subjects:categories:list", "", ""},
    {"subjectscategorieslist", K::Channel, "subjects:categories:list", "", ""},
    {"assetscategoriescreate", K::Channel, "subjects:categories:create", "", ""},
    {"subjectscategoriescreate", K::Channel, "subjects:categories:create", "", ""},
    {"manuscriptsreadcurrent", K::Channel, "manuscripts:read", "", ""},
});

std::vector<std::string> verb_words(const StructuredActionRow& row) {
  std::vector<std::string> words{std::string(row.verb)};
  if (!row.sub_verb.empty()) words.emplace_back(row.sub_verb);
  return words;
}

bool is_key(std::string_view key, std::initializer_list<std::string_view> keys) {
  for (std::string_view k : keys)
    if (k == key) return true;
  return false;
}

// The target's answer; `final` marks the plain texts handed on unshaped.
struct TargetAnswer {
  Result<Json> result;
  bool final = false;
};

TargetAnswer plain_failure(std::string text) { return {Result<Json>(Error{std::move(text)}), true}; }

TargetAnswer run_row(const InteractiveToolContext& ctx, const StructuredActionRow& row, const Json& payload) {
  switch (row.kind) {
    case K::Namespace: {
      std::vector<std::string> words = verb_words(row);
      if (row.key == "manuscriptsread") {
        auto path = first_string_field(payload, {"path", "filePath"});
        if (!path) return plain_failure("manuscripts.read requires payload.path");
        words.push_back(*path);
      }
      if (is_key(row.key, {"assetscreate", "subjectscreate", "assetsupdate", "subjectsupdate"})) {
        auto resolved = resolve_asset_category(ctx, payload);
        if (!resolved.ok()) return plain_failure(resolved.error());
        return {run_app_cli_namespace(ctx, row.target, words, resolved.value())};
      }
      return {run_app_cli_namespace(ctx, row.target, words, payload)};
    }
    case K::Dedicated: return {run_app_cli_dedicated(ctx, row.target, payload)};
    case K::Channel: break;
  }
  if (is_key(row.key, {"generationjobget", "generationjobsget"})) {
    auto id = first_string_field(payload, {"jobId", "id"});
    if (!id) return plain_failure("generation.job.get requires jobId");
    return {invoke_workflow_channel(ctx, row.target, Json{{"jobId", *id}})};
  }
  if (is_key(row.key, {"assetscategorieslist", "subjectscategorieslist"}))
    return {invoke_workflow_channel(ctx, row.target, Json::object())};
  if (row.key == "manuscriptsreadcurrent") {
    std::optional<AuthoringTarget> target;
    if (ctx.session_id)
      if (auto found = current_authoring_target(ctx.state, *ctx.session_id); found.ok()) target = found.value();
    if (!target) return {Result<Json>(Error{"manuscripts read-current requires an active authoring project"})};
    return {invoke_workflow_channel(ctx, row.target, Json(target->project_path))};
  }
  return {invoke_workflow_channel(ctx, row.target, payload)};
}

// Already the tool's error result: an object with "ok" false and an "error"
// object.
bool is_error_result_text(const std::string& text) {
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) return false;
  auto ok = parsed.find("ok");
  auto error = parsed.find("error");
  return ok != parsed.end() && ok->is_boolean() && !ok->get<bool>() && error != parsed.end() && error->is_object();
}

}  // namespace

std::string structured_action_key(std::string_view action) {
  std::string key;
  for (char c : action) {
    if (c >= 'A' && c <= 'Z') key.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key.push_back(c);
  }
  return key;
}

std::span<const StructuredActionRow> structured_action_table() { return kRows; }

const StructuredActionRow* find_structured_action(std::string_view key) {
  for (const StructuredActionRow& row : kRows)
    if (row.key == key) return &row;
  return nullptr;
}

Result<Json> dispatch_structured_action(const InteractiveToolContext& ctx, const std::string& action,
                                        const Json& payload) {
  const std::string key = structured_action_key(action);
  const StructuredActionRow* row = find_structured_action(key);
  if (row == nullptr)
    return Error{app_cli_error_result(action, "UNSUPPORTED_ACTION", "unsupported structured Operate action: " + key,
                                      false, std::nullopt)};
  TargetAnswer answer = run_row(ctx, *row, payload);
  if (answer.result.ok() || answer.final) return std::move(answer.result);
  std::string text = answer.result.error();
  if (is_error_result_text(text)) return Error{std::move(text)};
  return Error{app_cli_error_result(action, "ACTION_FAILED", text, false, std::nullopt)};
}

}  // namespace zarvo
