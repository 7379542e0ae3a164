// Request-list validation, tool outcome digests, the closing note and the
// skill activation note.
#include "agent/turn_message_checks.h"

#include <set>

#include "agent_host/tool_result_decoration.h"
#include "helpers/json_members.h"

namespace zarvo {

namespace {

// The trimmed id when the value is a string with non-blank text.
std::optional<std::string> call_id_text(const Json& message, std::string_view key) {
  return json_non_empty_string(message, key);
}

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

std::optional<std::string> validate_turn_messages(const std::vector<Json>& messages) {
  std::set<std::string> announced;
  for (size_t index = 0; index < messages.size(); ++index) {
    const Json& message = messages[index];
    if (!message.is_object() || !message.contains("role") || !message["role"].is_string()) continue;
    const std::string& role = message["role"].get_ref<const std::string&>();
    if (role == "assistant") {
      auto calls = message.find("tool_calls");
      if (calls == message.end() || !calls->is_array()) continue;
      for (const Json& call : *calls)
        if (std::optional<std::string> id = call_id_text(call, "id")) announced.insert(*id);
    } else if (role == "tool") {
      std::optional<std::string> id = call_id_text(message, "tool_call_id");
      if (!id)
        return "runtime protocol validation failed: tool message at index " + std::to_string(index) +
               " is missing tool_call_id";
      if (!announced.contains(*id))
        return "runtime protocol validation failed: orphan tool result references unknown call_id " + *id;
    }
  }
  return std::nullopt;
}

InteractiveToolOutcomeDigest build_tool_outcome_digest(const std::string& tool_name, const Json& arguments,
                                                       const std::string& result_text, bool success) {
  // Json objects keep their keys sorted, so the copy is already canonical.
  return make_tool_outcome_digest(tool_name, arguments, success, result_text);
}

std::optional<std::string> tool_closing_note(const std::vector<InteractiveToolOutcomeDigest>& last_round) {
  std::string lines;
  int listed = 0;
  for (const InteractiveToolOutcomeDigest& digest : last_round) {
    if (!digest.success) continue;
    if (listed == 3) break;
    std::string line = "- " + digest.name;
    if (std::optional<std::string> action = compat_requested_action(digest.arguments)) line += " · " + *action;
    line += "：" + digest.summary;
    lines += (listed == 0 ? "" : "\n") + line;
    ++listed;
  }
  if (listed == 0) return std::nullopt;
  return "已完成工具执行，但本轮模型没有补充最终说明。最近结果：\n" + lines;
}

std::optional<std::string> skill_activation_note(const std::vector<ActivatedSkillNote>& skills) {
  std::vector<std::string> session_level;
  std::vector<std::string> turn_level;
  for (const ActivatedSkillNote& skill : skills)
    (skill.persisted_to_session ? session_level : turn_level).push_back(skill.name);
  std::string state;
  if (!session_level.empty() && !turn_level.empty())
    state = "以下技能已激活：会话级 " + join_names(session_level) + "；当前轮 " + join_names(turn_level);
  else if (!session_level.empty()) state = "以下技能已激活并写入当前会话：" + join_names(session_level);
  else if (!turn_level.empty()) state = "以下技能已激活并加入当前轮上下文：" + join_names(turn_level);
  else return std::nullopt;
  return "系统状态更新：" + state +
         "。技能激活只会更新当前上下文，不会返回加工结果、中间产物或额外工具输出；你必须基于已激活技能的规则自行完成下一步内容构造。"
         "不要向用户复述技能激活过程，不要输出 `<tool_call>`、`<activated_skill>` 或其他协议标签，也不要再次激活相同技能。"
         "基于更新后的技能上下文继续当前任务；如果下一步需要工具，直接发起真实工具调用。";
}

}  // namespace zarvo
