// The workflow form: an older action name normalized in place, or an in-app
// command line matched against one table of workflow actions.
#include <algorithm>
#include <vector>

#include "helpers/text_basics.h"
#include "tools/compat/command_words.h"
#include "tools/compat/legacy_forms.h"

namespace zarvo {

namespace {

// A payload field read from a command option.
struct OptionField {
  std::string_view field;
  std::vector<std::string_view> names;
};

enum class Extra {
  None,
  ContentFromWords,  // "content" = the words after the verb
  ProfileDocType,    // "docType" from "--doc-type", normalized
};

struct CommandRow {
  std::vector<std::string_view> namespaces;
  std::string_view verb;  // under "runtime", "tasks" takes the next word too
  std::string_view action;
  std::vector<OptionField> options = {};
  Extra extra = Extra::None;
};

const std::vector<CommandRow>& command_table() {
  static const OptionField kQuery{"query", {"--query", "-q"}};
  static const std::vector<CommandRow> rows = {
      {{"memory"}, "list", "memory.list"},
      {{"memory"}, "search", "memory.search", {kQuery}},
      {{"memory"}, "recall", "memory.recall", {kQuery}},
      {{"memory"}, "add", "memory.add", {}, Extra::ContentFromWords},
      {{"memory"}, "update", "memory.update"},
      {{"memory"}, "rebuild-index", "memory.rebuildIndex"},
      {{"memory"}, "archive", "memory.archive"},
      {{"memory"}, "diagnostics", "memory.diagnostics"},
      {{"assets", "subjects"}, "get", "assets.get", {{"id", {"--id"}}}},
      {{"assets", "subjects"}, "search", "assets.search", {kQuery}},
      {{"manuscripts"},
       "create-project",
       "manuscripts.createProject",
       {{"title", {"--title"}}, {"parent", {"--parent"}}, {"kind", {"--kind"}}}},
      {{"manuscripts"}, "list", "manuscripts.list"},
      {{"manuscripts"}, "write-current", "manuscripts.writeCurrent"},
      {{"torvane"}, "profile-read", "torvane.profile.read", {}, Extra::ProfileDocType},
      {{"torvane"}, "profile-bundle", "torvane.profile.bundle"},
      {{"torvane"}, "profile-update", "torvane.profile.update"},
      {{"torvane"}, "runner-start", "torvane.runner.start"},
      {{"torvane"}, "runner-stop", "torvane.runner.stop"},
      {{"torvane"}, "runner-status", "torvane.runner.status"},
      {{"torvane"}, "runner-set-config", "torvane.runner.setConfig"},
      {{"runtime"}, "query", "runtime.query"},
      {{"runtime"}, "get-checkpoints", "runtime.getCheckpoints"},
      {{"runtime"}, "get-tool-results", "runtime.getToolResults"},
      {{"runtime"}, "tasks create", "runtime.tasks.create"},
      {{"runtime"}, "tasks list", "runtime.tasks.list"},
      {{"runtime"}, "tasks get", "runtime.tasks.get"},
      {{"runtime"}, "tasks resume", "runtime.tasks.resume"},
      {{"runtime"}, "tasks cancel", "runtime.tasks.cancel"},
      {{"mcp"}, "list", "mcp.list"},
      {{"mcp"}, "call", "mcp.call"},
      {{"mcp"}, "disconnect", "mcp.disconnect"},
      {{"mcp"}, "list-tools", "mcp.listTools"},
      {{"mcp"}, "list-resources", "mcp.listResources"},
      {{"skills"}, "list", "skills.list"},
      {{"skills"}, "invoke", "skills.invoke", {{"name", {"--name"}}}},
      {{"image"}, "generate", "image.generate"},
      {{"video"}, "generate", "video.generate"},
      {{"video", "video-analysis"}, "analyze", "video.analyze"},
      {{"media"}, "edit", "media.edit"},
      {{"media"}, "transcribe", "media.transcribe"},
  };
  return rows;
}

// The verb of a command line: the second word, and under "runtime" the
// third as well after "tasks".
std::string command_verb(const std::vector<std::string>& words) {
  if (words.size() < 2) return "";
  if (words[0] == "runtime" && words[1] == "tasks" && words.size() > 2) return "tasks " + words[2];
  return words[1];
}

const CommandRow* find_command_row(const std::vector<std::string>& words) {
  if (words.size() < 2) return nullptr;
  const std::string verb = command_verb(words);
  for (const CommandRow& row : command_table()) {
    if (row.verb != verb) continue;
    if (std::find(row.namespaces.begin(), row.namespaces.end(), words[0]) != row.namespaces.end()) return &row;
  }
  return nullptr;
}

std::optional<std::string> option_value(const std::vector<std::string>& words,
                                        const std::vector<std::string_view>& names) {
  // find_command_option takes a fixed list; the rows name at most two.
  if (names.size() == 1) return find_command_option(words, {names[0]});
  return find_command_option(words, {names[0], names[1]});
}

void read_row_options(const CommandRow& row, const std::vector<std::string>& words, Json& payload) {
  for (const OptionField& option : row.options) {
    if (auto value = option_value(words, option.names)) payload[std::string(option.field)] = *value;
  }
  if (row.extra == Extra::ContentFromWords && words.size() > 2 && !payload.contains("content")) {
    std::string content = words[2];
    for (size_t i = 3; i < words.size(); ++i) content += " " + words[i];
    payload["content"] = content;
  }
  if (row.extra == Extra::ProfileDocType) {
    if (auto doc_type = find_command_option(words, {"--doc-type"})) {
      payload["docType"] = normalize_profile_doc_type(*doc_type);
    }
  }
}

}  // namespace

TranslatedToolCall translate_workflow_form(const Json& arguments) {
  static const OptName kWorkflow = "workflow";
  if (!arguments.is_object()) return TranslatedToolCall{"workflow", Json::object()};

  if (auto action = arguments.find("action"); action != arguments.end() && action->is_string()) {
    const std::string& given = action->get_ref<const std::string&>();
    Json input = arguments;
    const std::string normalized = normalize_editor_action(given);
    if (normalized != trim_view(given)) {
      input["__compat"] = Json{{"legacyToolName", "workflow"}, {"translatedAction", normalized}};
    }
    input["action"] = normalized;
    return TranslatedToolCall{"workflow", std::move(input)};
  }

  auto command_member = arguments.find("command");
  const std::string command = command_member != arguments.end() && command_member->is_string()
                                  ? trim_text(command_member->get_ref<const std::string&>())
                                  : std::string();
  if (command.empty()) {
    Json input = arguments;
    input["__compat"] = Json{{"legacyToolName", "workflow"}};
    return TranslatedToolCall{"workflow", std::move(input)};
  }

  auto payload_member = arguments.find("payload");
  Json payload = payload_member != arguments.end() && payload_member->is_object() ? *payload_member : Json::object();
  const std::vector<std::string> words = split_command_words(command);
  const CommandRow* row = find_command_row(words);
  if (!row) return build_workflow_command_call(command, payload, kWorkflow, command);
  read_row_options(*row, words, payload);
  return build_workflow_action_call(std::string(row->action), payload, kWorkflow, command);
}

}  // namespace zarvo
