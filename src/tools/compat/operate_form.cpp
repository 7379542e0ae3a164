// The Operate form: a (resource, operation) pair looked up in one table of
// workflow actions; a few rows reshape the payload or pick the action from it.
#include <algorithm>
#include <vector>

#include "helpers/text_basics.h"
#include "tools/compat/legacy_forms.h"

namespace zarvo {

namespace {

using Names = std::vector<std::string_view>;

// How a row turns the input into its action and payload.
enum class Shape {
  Plain,            // the row's action, the input as payload
  ManuscriptGet,    // "path" from "id"; the current manuscript or a path
  ProfileRead,      // one document when named, else the bundle
  JobId,            // "jobId" from "id"
  VideoGenerate,    // analysis of a given video, else generation
  Speech,           // speech argument aliases
  SkillInvoke,      // "name" from a text "id"
  Url,              // "url" from "id"
  CliExecutionGet,  // an execution's result, else an inspection
  CliVerify,        // a verification of an execution, else a diagnosis
};

struct OperateRow {
  Names resources;
  Names operations;
  std::string_view action;
  std::string_view legacy_command;  // empty: the action itself
  Shape shape = Shape::Plain;
};

const Names kManuscripts = {"manuscript", "manuscripts"};
const Names kProfile = {"profile", "profiles", "torvane.profile", "torvane_profiles", "torvane-profiles"};
const Names kSession = {"session", "session.resources", "session_resources"};
const Names kAssets = {"asset", "assets", "subject", "subjects"};
const Names kJobs = {"generation", "job", "jobs"};
const Names kSkills = {"skill", "skills"};

const std::vector<OperateRow>& operate_table() {
  static const std::vector<OperateRow> rows = {
      {kManuscripts, {"list"}, "manuscripts.list", "manuscript.list"},
      {kManuscripts, {"create", "createproject"}, "manuscripts.createProject", "manuscript.create"},
      {kManuscripts,
       {"update", "write", "writecurrent", "write-current", "run"},
       "manuscripts.writeCurrent",
       "manuscript.update"},
      {kManuscripts, {"get"}, "", "manuscript.get", Shape::ManuscriptGet},
      {kProfile, {"get", "read", "list", "bundle"}, "", "", Shape::ProfileRead},
      {kProfile, {"update"}, "torvane.profile.update", "profile.update"},
      {{"memory"}, {"list"}, "memory.list", ""},
      {{"memory"}, {"search", "get"}, "memory.search", ""},
      {{"memory"}, {"create", "update"}, "memory.add", ""},
      {kSession, {"list", "search"}, "session.resources.list", ""},
      {kSession, {"get", "read"}, "session.resources.get", ""},
      {kAssets, {"list", "search"}, "assets.search", ""},
      {kAssets, {"get"}, "assets.get", ""},
      {kAssets, {"delete"}, "assets.delete", ""},
      {kAssets, {"add", "create"}, "assets.create", ""},
      {kAssets, {"update"}, "assets.update", ""},
      {kJobs, {"list", "search"}, "generation.job.list", ""},
      {kJobs, {"get", "progress", "status"}, "generation.job.get", "", Shape::JobId},
      {{"image"}, {"create", "generate", "run"}, "image.generate", ""},
      {{"video"}, {"generate", "run"}, "", "", Shape::VideoGenerate},
      {{"video", "video.analysis", "video_analysis"}, {"analyze"}, "video.analyze", ""},
      {{"voice"}, {"generate", "run", "speech", "tts"}, "voice.speech", "", Shape::Speech},
      {kSkills, {"list"}, "skills.list", "skill.list"},
      {kSkills, {"invoke", "run", "confirm", "create"}, "skills.invoke", "skill.invoke", Shape::SkillInvoke},
      {{"web"}, {"fetch", "get", "read"}, "web.fetch", "", Shape::Url},
      {{"mcp"}, {"list"}, "mcp.list", ""},
      {{"mcp"}, {"call", "run"}, "mcp.call", ""},
      {{"mcp"}, {"create", "install", "update"}, "mcp.save", ""},
      {{"mcp"}, {"get"}, "mcp.sessions", ""},
      {{"mcp"}, {"verify"}, "mcp.test", ""},
      {{"media"}, {"cut", "edit", "trim"}, "media.edit", ""},
      {{"media"}, {"asr", "subtitle", "subtitles", "transcribe"}, "media.transcribe", ""},
      {{"runtime"}, {"get", "list"}, "runtime.query", ""},
      {{"runtime"}, {"create"}, "runtime.tasks.create", "runtime.create"},
      {{"runtime"}, {"resume"}, "runtime.tasks.resume", "runtime.resume"},
      {{"runtime"}, {"cancel"}, "runtime.tasks.cancel", "runtime.cancel"},
      {{"cli_runtime"}, {"list"}, "cli_runtime.environment.list", "cli_runtime.list"},
      {{"cli_runtime"}, {"install"}, "cli_runtime.install", ""},
      {{"cli_runtime"}, {"discover", "search"}, "cli_runtime.discover", ""},
      {{"cli_runtime"}, {"detect"}, "cli_runtime.detect", ""},
      {{"cli_runtime"}, {"inspect"}, "cli_runtime.inspect", ""},
      {{"cli_runtime"}, {"get", "poll", "snapshot"}, "", "cli_runtime.get", Shape::CliExecutionGet},
      {{"cli_runtime"}, {"run"}, "cli_runtime.execute", "cli_runtime.run"},
      {{"cli_runtime"}, {"verify"}, "", "cli_runtime.verify", Shape::CliVerify},
      {{"cli_runtime"}, {"diagnose"}, "cli_runtime.diagnose", ""},
  };
  return rows;
}

bool names_hold(const Names& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string folded_text_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return "";
  return text_ascii_lower(trim_view(it->get_ref<const std::string&>()));
}

bool is_text(const Json& object, std::string_view key, std::string_view text) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == text;
}

// An execution id names a stored execution when it is one of ours.
bool names_cli_execution(const Json& input) {
  for (std::string_view key : {"executionId", "execution_id", "id"}) {
    auto it = input.find(key);
    if (it == input.end()) continue;
    if (!it->is_string()) return false;
    const std::string& id = it->get_ref<const std::string&>();
    return id.size() > 8 && starts_with(id, "cli-exec");
  }
  return false;
}

struct Resolved {
  std::string action;
  std::string legacy_command;
  Json payload;
};

Resolved resolve_row(const OperateRow& row, const Json& input) {
  Resolved out{std::string(row.action), std::string(row.legacy_command), input};
  switch (row.shape) {
    case Shape::Plain: break;
    case Shape::ManuscriptGet:
      out.payload = rename_id_field(input, "path");
      out.action = is_text(out.payload, "path", "current") ? "manuscripts.readCurrent" : "manuscripts.read";
      break;
    case Shape::ProfileRead:
      if (input.contains("docType") || input.contains("id")) {
        out = {"torvane.profile.read", "profile.get", rename_id_field(input, "docType")};
      } else {
        out = {"torvane.profile.bundle", "profile.list", input};
      }
      break;
    case Shape::JobId: out.payload = rename_id_field(input, "jobId"); break;
    case Shape::VideoGenerate:
      out.action = is_video_analysis_request(input) ? "video.analyze" : "video.generate";
      break;
    case Shape::Speech: out.payload = normalize_speech_payload(input); break;
    case Shape::SkillInvoke: {
      auto id = input.find("id");
      if (!input.contains("name") && id != input.end() && id->is_string()) out.payload["name"] = *id;
      break;
    }
    case Shape::Url: out.payload = rename_id_field(input, "url"); break;
    case Shape::CliExecutionGet:
      out.action = names_cli_execution(input) ? "cli_runtime.execution.get" : "cli_runtime.inspect";
      break;
    case Shape::CliVerify:
      out.action = input.contains("executionId") || input.contains("execution_id") ? "cli_runtime.verify"
                                                                                   : "cli_runtime.diagnose";
      break;
  }
  if (out.legacy_command.empty()) out.legacy_command = out.action;
  return out;
}

// The explicit action: the input's "action" when the input has that key
// (a non-text hides the top-level one), else the top-level "action".
std::optional<std::string> explicit_action(const Json& input, const Json& args) {
  const Json* source = input.contains("action") ? &input : &args;
  auto it = source->find("action");
  if (it == source->end() || !it->is_string()) return std::nullopt;
  return normalize_editor_action(it->get_ref<const std::string&>());
}

}  // namespace

TranslatedToolCall translate_operate_form(const Json& arguments) {
  static const OptName kOperate = "Operate";
  const Json args = lift_payload_fields(arguments);
  const std::string resource = folded_text_member(args, "resource");
  const std::string operation = folded_text_member(args, "operation");
  auto input_member = args.find("input");
  Json input = input_member != args.end() && input_member->is_object() ? *input_member : Json::object();
  if (auto id = args.find("id"); id != args.end() && !input.contains("id")) input["id"] = *id;

  if (resource == "cli_runtime") {
    auto action = explicit_action(input, args);
    if (action && starts_with(*action, "cli_runtime.")) {
      input.erase("action");
      return build_workflow_action_call(*action, input, kOperate, "cli_runtime." + operation);
    }
  }
  // Attaching a knowledge file is the resource tool's action, with the
  // operation's input as its arguments.
  if (resource == "knowledge" && operation == "attach") {
    input["action"] = "knowledge.attach";
    input["scope"] = "knowledge";
    return {"resource", std::move(input)};
  }
  for (const OperateRow& row : operate_table()) {
    if (!names_hold(row.resources, resource) || !names_hold(row.operations, operation)) continue;
    Resolved resolved = resolve_row(row, input);
    return build_workflow_action_call(resolved.action, resolved.payload, kOperate, resolved.legacy_command);
  }
  return build_workflow_command_call("help", Json{{"resource", resource}, {"operation", operation}, {"input", input}},
                                     kOperate, "unknown");
}

}  // namespace zarvo
