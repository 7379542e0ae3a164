// Attachment note lines.
#include "agent/attachment_notes.h"

#include "agent/llm_input_attachments.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// The path a tool accepts for the file, trimmed.
std::optional<std::string> attachment_tool_path(const Json& attachment) {
  return first_payload_text(attachment, {"workspaceRelativePath", "toolPath", "relativePath"});
}

std::string video_note_line(const std::string& name, const std::string& path) {
  return "附件：`" + name +
         "`（video，字幕/SRT/转录的第一次工具调用必须是 `Operate(resource=\"media\", operation=\"transcribe\", "
         "input={\"sourcePath\":\"" +
         path +
         "\",\"format\":\"srt\"})`；附件路径已解析，不要先用 "
         "Read/List/Search/bash/shell/cli_runtime/meta.json/目录列表确认文件；只有画面/镜头/视觉分析才调用 "
         "`Operate(resource=\"video\", operation=\"analyze\", input={\"toolPath\":\"" +
         path +
         "\",\"mode\":\"summary\",\"instruction\":\"按用户要求分析视频\"})`；剪辑调用 `Operate(resource=\"media\", "
         "operation=\"edit\", input={\"sourcePath\":\"" +
         path + "\",\"operations\":[...]})`）";
}

}  // namespace

std::string attachment_kind(const Json& attachment) {
  std::optional<std::string> kind = json_non_empty_string(attachment, "kind");
  return text_ascii_lower(kind.value_or("binary"));
}

std::optional<std::string> json_name_field(const Json& value) { return json_non_empty_string(value, "name"); }

std::string attachment_note_line(const Json& attachment, bool given_directly) {
  const std::string name = json_name_field(attachment).value_or("attachment");
  const std::string kind = attachment_kind(attachment);
  const std::string delivery = given_directly ? "已直接输入给模型" : "需通过工具读取";
  if (kind == "image") {
    if (std::optional<std::string> note = attachment_reference_note(attachment))
      return "附件：`" + name + "`（image，" + delivery + "）。" + *note;
  }
  std::optional<std::string> path = attachment_tool_path(attachment);
  if (!given_directly && path && kind == "video") return video_note_line(name, *path);
  return "附件：`" + name + "`（" + kind + "，" + delivery + "）";
}

}  // namespace zarvo
