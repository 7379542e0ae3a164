// Task requirements of a turn: prompts, progress and manuscript notices.
#include "agent/turn_requirements.h"

#include "agent/tool_result_fields.h"
#include "agent_host/tool_result_decoration.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

std::string lower_trimmed_text(const Json& object, std::string_view key) {
  return text_ascii_lower(json_text(object, key));
}

std::string lower_compat_action(const Json& arguments) {
  return text_ascii_lower(compat_requested_action(arguments).value_or(""));
}

std::string forward_slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

bool result_ok(const Json& result) {
  return result.is_object() && result.contains("ok") && result["ok"].is_boolean() && result["ok"].get<bool>();
}

bool voice_speech_done(const std::string& tool_name, const Json& arguments, const Json& result) {
  if (!result_ok(result)) return false;
  return tool_args_action(arguments) == "voicespeech" || json_text(result, "action") == "voice.speech" ||
         tool_name == "voice.speech";
}

bool manuscript_saved(const std::string& tool_name, const Json& arguments, const Json& result,
                      const std::optional<std::string>& save_artifact) {
  if (!tool_result_has_saved_output(result)) return false;
  const std::string action = tool_args_action(arguments);
  if (action == "manuscriptswritecurrent") return true;
  if (tool_name == "Write" && lower_trimmed_text(arguments, "path") == "manuscripts://current") return true;
  if (tool_name != "workflow") return false;
  const std::string command = lower_trimmed_text(arguments, "command");
  if (!command.starts_with("manuscripts write")) return false;
  if (!save_artifact) return true;
  return command.find("." + *save_artifact) != std::string::npos ||
         tool_result_file_path(result).value_or("").ends_with(*save_artifact);
}

bool profile_path(const Json& arguments) {
  const std::string path = text_ascii_lower(forward_slashes(json_text(arguments, "path")));
  return path == "torvane/profile" || path.starts_with("torvane/profile/");
}

bool profile_read(const std::string& tool_name, const Json& arguments) {
  if (tool_name == "resource") {
    const std::string action = lower_compat_action(arguments);
    return (action == "read" || action == "workspace.read") && profile_path(arguments);
  }
  if (tool_name != "workflow") return false;
  const std::string action = tool_args_action(arguments);
  const std::string command = lower_trimmed_text(arguments, "command");
  return action == "torvaneprofileread" || action == "torvaneprofilebundle" ||
         command.starts_with("torvane profile-read") || command.starts_with("torvane profile-bundle");
}

bool source_read(const std::string& tool_name, const Json& arguments) {
  if (tool_name != "resource") return false;
  const std::string action = lower_compat_action(arguments);
  return action == "read" || action == "workspace.read" || action == "knowledge.read";
}

}  // namespace

bool any_requirement(const SessionTaskRequirements& r) {
  return r.require_source_read || r.require_profile_read || r.require_save || r.require_voice_speech;
}

std::string requirement_prompt(const SessionTaskRequirements& r) {
  std::string prompt =
      "当前任务是执行型创作任务，不要先输出计划、承诺或阶段说明。 先直接发起真实工具调用，完成必要读取/保存后再给最终回复。";
  if (r.require_source_read) prompt += " 必须先读取素材目录中的真实文件内容。";
  if (r.require_profile_read) prompt += " 必须先读取 AI 用户档案。";
  if (r.require_save) {
    const std::string target = !r.save_artifact               ? "目标稿件"
                               : *r.save_artifact == "folder" ? "文件夹稿件"
                                                              : *r.save_artifact;
    prompt +=
        " 必须先调用 `Write(path=\"manuscripts://current\", content=\"完整正文\")` 把完整内容保存到 " + target +
        "，再汇报结果。 正文只能作为 Write 工具参数提交，不要把整篇正文作为最终可见回复打印出来；保存成功后的最终回复只给运行总结和稿件链接。";
  }
  if (r.require_voice_speech)
    prompt +=
        " 当前是音频生成任务，最终必须调用 `voice.speech` 并确认成功生成音频后再给最终回复。若当前模型、语气设计或输入格式需要技能、资源或配置，请先调用相应工具完成准备，再调用 `voice.speech`。";
  return prompt;
}

std::string missing_actions_prompt(const std::vector<std::string>& missing) {
  std::string joined;
  for (size_t i = 0; i < missing.size(); ++i) joined += (i ? "、" : "") + missing[i];
  return "当前任务还没有完成这些必需动作：" + joined +
         "。不要继续口头描述“我会去做”或“接下来要做什么”。现在直接发起真实工具调用补齐这些动作，完成后再输出最终结果。";
}

std::string unsaved_manuscript_notice(const std::string& bound_project) {
  return "你刚才没有完成有效保存。当前写稿工程已经绑定为 `" + bound_project +
         "`。下一步直接调用 `Write(path=\"manuscripts://current\", content=\"<最终标题和完整正文>\")` 保存内容；不要再次发送空的 "
         "Operate，也不要用 Operate 写正文，不要重新创建工程，不要把整篇正文作为普通回复打印出来。如果仍然无法调用成功，只能明确说明“内容已生成但尚未保存”。";
}

std::string project_bound_notice(const std::string& bound_project) {
  return "当前写稿工程已创建并绑定为 `" + bound_project +
         "`。下一步直接调用 `Write(path=\"manuscripts://current\", content=\"<最终标题和完整正文>\")` "
         "保存可直接发布的内容。不要重新创建工程，不要重复传 path，不要展开描述工程内部文件结构，也不要把整篇正文作为普通回复打印出来；"
         "保存成功后的最终回复只给运行总结和稿件链接。如果这次仍然无法形成有效的 tool payload，只能明确说明“内容已生成但尚未保存”。";
}

void update_requirement_progress(RequirementProgress& progress, const SessionTaskRequirements& r,
                                 const std::string& tool_name, const Json& arguments, const Json& result) {
  if (r.require_voice_speech && voice_speech_done(tool_name, arguments, result)) progress.steps.speech_generated = true;
  if (r.require_save && manuscript_saved(tool_name, arguments, result, r.save_artifact)) {
    progress.steps.manuscript_saved = true;
    if (std::optional<std::string> path = tool_result_file_path(result)) progress.saved_path = forward_slashes(*path);
    if (std::optional<std::string> body = tool_result_text_body(result)) progress.saved_body = *body;
  }
  if (r.require_source_read && source_read(tool_name, arguments)) progress.steps.source_read = true;
  if (r.require_profile_read && profile_read(tool_name, arguments)) progress.steps.profile_read = true;
}

bool workflow_error_wants_save(const std::string& tool_name, const std::string& error_text) {
  if (tool_name != "workflow") return false;
  std::optional<Json> parsed = parse_json_value(error_text);
  if (!parsed || !parsed->is_object() || !parsed->contains("error") || !(*parsed)["error"].is_object()) return false;
  const Json& code = (*parsed)["error"].contains("code") ? (*parsed)["error"]["code"] : Json();
  if (!code.is_string()) return false;
  const std::string& text = code.get_ref<const std::string&>();
  return text == "ACTION_REQUIRED" || text == "MISSING_OPERATE_FIELDS" || text == "MANUSCRIPT_WRITE_REQUIRES_WRITE";
}

bool creates_manuscript_project(const std::string& tool_name, const Json& arguments) {
  if (tool_name != "workflow") return false;
  return lower_trimmed_text(arguments, "command").starts_with("manuscripts create-project") ||
         tool_args_action(arguments) == "manuscriptscreateproject";
}

std::string created_project_path(const Json& result, const std::string& fallback) {
  const Json data =
      result.is_object() && result.contains("data") && result["data"].is_object() ? result["data"] : result;
  return json_non_empty_string(data, "projectPath").value_or(fallback);
}

bool reads_as_run_summary(const std::string& reply) {
  if (reply.find("运行总结") == std::string::npos || reply.find("稿件链接") == std::string::npos) return false;
  return reply.find("稿件已保存") != std::string::npos || reply.find("已完成创作并保存") != std::string::npos ||
         text_ascii_lower(reply).find("manuscripts://current") != std::string::npos;
}

bool message_saved_manuscript(const Json& message) {
  if (json_text(message, "role") != "tool" || json_text(message, "tool_name") != "workflow") return false;
  if (!message.contains("content") || !message["content"].is_string()) return false;
  std::optional<Json> content = parse_json_value(message["content"].get_ref<const std::string&>());
  if (!content || !content->is_object()) return false;
  return result_ok(*content) && json_text(*content, "action") == "manuscripts.writeCurrent" &&
         tool_result_has_saved_output(*content);
}

}  // namespace zarvo
