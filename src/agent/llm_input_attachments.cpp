// The user message of a turn with its attachments as parts and notes, the
// notes themselves, and the media a tool result offers for direct input.
#include "agent/llm_input_attachments.h"

#include <array>

#include "agent/attachment_notes.h"
#include "agent/provider_messages.h"
#include "agent/reply_texts.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 14> kOpenAiMultimodalFragments = {"gpt-4o",   "gpt-4.1",      "gpt-4.5",
                                                                         "gpt-5",    "vision",       "-vl",
                                                                         "qwen3.5",  "qwen-3.5",     "qwen3.6",
                                                                         "qwen-3.6", "qwen3.5-omni", "qwen-3.5-omni",
                                                                         "qwen-vl",  "omni"};
constexpr std::array<std::string_view, 5> kAnthropicMultimodalFragments = {"claude-3", "claude-4", "sonnet", "opus",
                                                                           "haiku"};

std::optional<std::string> text_member(const Json& attachment, std::string_view key) {
  return json_non_empty_string(attachment, key);
}

std::string attachment_name(const Json& attachment) {
  return json_name_field(attachment).value_or(default_attachment_name());
}

std::optional<std::string> stable_reference(const Json& attachment) {
  return first_payload_text(attachment, {"absolutePath", "originalAbsolutePath", "workspaceRelativePath", "toolPath",
                                         "relativePath", "localUrl", "attachmentId"});
}

std::string media_label(std::string_view kind) {
  if (kind == "image") return "图片";
  if (kind == "audio") return "音频";
  if (kind == "video") return "视频";
  return "媒体";
}

template <size_t N>
bool contains_fragment(std::string_view model, const std::array<std::string_view, N>& fragments) {
  for (std::string_view fragment : fragments)
    if (model.find(fragment) != std::string_view::npos) return true;
  return false;
}

// Used only to word the fallback notice.
bool model_counts_as_multimodal(std::string_view protocol, std::string_view model_id, std::string_view kind,
                                std::string_view mime_type) {
  const std::string model = text_ascii_lower(trim_view(model_id));
  if (model.empty()) return false;
  if (protocol == "gemini") return protocol_accepts_attachment_kind(protocol, kind);
  if (kind != "image" || !is_direct_image_mime_type(mime_type)) return false;
  if (protocol == "openai") return contains_fragment(model, kOpenAiMultimodalFragments);
  if (protocol == "anthropic") return contains_fragment(model, kAnthropicMultimodalFragments);
  return false;
}

std::string image_note(const Json& attachment) {
  std::optional<std::string> reference = stable_reference(attachment);
  const std::string hint =
      reference
          ? "如果后续调用 image.generate/video.generate/media.edit 且任务需要参考这张图，必须把附件引用 `" +
                *reference + "` 显式传入对应 input，例如 `referenceImages:[\"" + *reference + "\"]`。"
          : std::string(
                "如果后续工具需要参考这张图，必须使用本轮附件记录里的稳定引用，不要把图片编码内容或 data URL 写进文字提示。");
  return "本轮图片附件 `" + attachment_name(attachment) +
         "` 已作为当前 LLM 的多模态输入直接嵌入。需要理解图片内容时，直接基于已接收的图片分析；不要查找、调用或声称缺少 "
         "`image.analyze`、OCR 或视觉分析工具。" +
         hint;
}

std::optional<std::string> fallback_notice(const Json& attachment, const std::string& protocol,
                                           const std::string& model) {
  const std::string kind = attachment_kind(attachment);
  const bool requires_multimodal = json_bool_member(attachment, "requiresMultimodal").value_or(false);
  if (kind != "image" && kind != "audio" && kind != "video" && !requires_multimodal) return std::nullopt;
  const bool direct = attachment_delivery_mode(attachment) == "direct-input";
  const bool has_reason = text_member(attachment, "multimodalFallbackReason").has_value();
  bool notice = false;
  if (!direct) {
    notice = has_reason;
  } else if (!protocol_accepts_attachment_kind(protocol, kind)) {
    notice = true;
  } else {
    const std::string mime = text_member(attachment, "mimeType").value_or("application/octet-stream");
    notice = !model_counts_as_multimodal(protocol, model, kind, mime) || has_reason;
  }
  if (!notice) return std::nullopt;
  const std::string model_id = trim_text(model);
  const std::string model_label = model_id.empty() ? "当前模型" : "当前模型 `" + model_id + "`";
  const std::string media = media_label(kind);
  return model_label + " 不支持直接接收" + media + "多模态输入，本轮已自动降级为普通文字消息。不要声称已经看过该" +
         media + "的真实视觉/音视频内容；如果任务必须基于原始" + media +
         "分析，请明确告诉用户切换到支持该媒体类型输入的多模态模型。";
}

std::string workspace_read_hint(const std::string& mode, const std::string& kind, const std::string& path) {
  if (mode == "document-tool")
    return "优先使用文档解析/知识库导入工具抽取正文；如果只能使用 workspace.read，先读取并如实说明无法解析的格式边界。";
  if (mode == "media-tool" && kind == "video")
    return "如果用户要求识别字幕、提取字幕、转录、SRT、VTT、口播文字或字幕文件，第一次工具调用必须是 `Operate(resource=\"media\", "
           "operation=\"transcribe\", input={\"sourcePath\":\"该路径\",\"format\":\"srt\"})`；附件路径已由宿主解析，不要先用 "
           "`Read`、`List`、`Search`、`bash`、`shell`、`cli_runtime`、目录列表、`meta.json` 或文案元数据确认文件。不要用 "
           "`video.analyze` 或 `speech_extract` 代替字幕/ASR。只有当任务需要理解画面、镜头、视觉内容、精彩片段或智能剪辑策略时，才调用 "
           "`Operate(resource=\"video\", operation=\"analyze\", "
           "input={\"toolPath\":\"该路径\",\"mode\":\"summary\",\"instruction\":\"按用户要求分析视频\"})`。若用户要求剪辑、切片、拼接、"
           "静音、变速、裁切或导出该视频，应调用 `Operate(resource=\"media\", operation=\"edit\", "
           "input={\"sourcePath\":\"该路径\",\"operations\":[...]})` 直接产出剪辑文件，不要只生成 ffmpeg 命令或声称无法本地剪辑。"
           " 字幕/转录具体调用：`Operate(resource=\"media\", operation=\"transcribe\", input={\"sourcePath\":\"" +
           path +
           "\",\"format\":\"srt\"})`；画面分析具体调用：`Operate(resource=\"video\", operation=\"analyze\", "
           "input={\"toolPath\":\"" +
           path + "\",\"mode\":\"summary\",\"instruction\":\"按用户要求分析视频\"})`。";
  if (mode == "media-tool" && kind == "image")
    return "图片理解只通过当前 LLM 的多模态直传输入完成，不存在 `image.analyze`、图片 OCR "
           "或视觉分析工具。如果这张图片没有直接嵌入本轮模型输入，必须说明本轮无法基于真实图片分析，并让用户切换到支持图片输入的模型或重新发送图片；"
           "不要编造图片内容。";
  if (mode == "media-tool")
    return "优先使用对应的媒体、转写或视频处理工具读取真实媒体内容；如果当前工具面没有这类能力，必须先说明无法直接分析原始媒体。";
  return "先调用 `Read(path=\"workspace://...\")` 或相关 workspace 工具读取。";
}

// The note for an attachment that produced no part, headed by its notice.
std::optional<std::string> fallback_note(const Json& attachment, const std::string& protocol,
                                         const std::string& model) {
  std::optional<std::string> notice = fallback_notice(attachment, protocol, model);
  const std::string head = notice ? *notice + "\n\n" : std::string();
  const std::string name = attachment_name(attachment);
  const std::string kind = attachment_kind(attachment);
  if (std::optional<std::string> path = text_member(attachment, "workspaceRelativePath")) {
    std::string mode = "workspace-tool";
    if (attachment.is_object() && attachment.contains("deliveryPlan"))
      mode = text_member(attachment["deliveryPlan"], "mode").value_or(mode);
    return head + "本轮还附带了一个未直接嵌入模型的附件：文件名 `" + name + "`，类型 `" + kind + "`，工作区路径 `" +
           *path + "`，处理方式 `" + mode + "`。如果任务依赖它的真实内容，" + workspace_read_hint(mode, kind, *path) +
           " 不要假装已经看过文件内容。";
  }
  if (std::optional<std::string> path = text_member(attachment, "absolutePath"))
    return head + "本轮还附带了一个未直接嵌入模型的附件：文件名 `" + name + "`，类型 `" + kind + "`，本地路径 `" +
           *path +
           "`。当前 runtime 若不能直接访问该路径，必须先明确说明需要把文件纳入工作区或改用支持直传的输入链路；不要假装已经读取内容。";
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? std::string(separator) : std::string()) + texts[i];
  return out;
}

std::vector<Json> attachment_list(const Json& attachments) {
  if (attachments.is_null()) return {};
  if (attachments.is_array()) return std::vector<Json>(attachments.begin(), attachments.end());
  return {attachments};
}

bool suppresses_notes(const Json& attachment) {
  return json_bool_member(attachment, "suppressPromptReferenceNote").value_or(false) ||
         json_bool_member(attachment, "suppressPromptAttachmentNote").value_or(false);
}

void append_tool_result_attachments(std::vector<Json>& out, const Json& holder) {
  if (!holder.is_object()) return;
  auto it = holder.find("llmInputAttachments");
  if (it != holder.end() && it->is_array()) out.insert(out.end(), it->begin(), it->end());
}

}  // namespace

std::optional<std::string> attachment_reference_note(const Json& attachment) {
  std::optional<std::string> reference = stable_reference(attachment);
  if (!reference) return std::nullopt;
  const std::string kind = attachment_kind(attachment);
  std::string rule;
  if (kind == "image")
    rule =
        "如果后续调用 image.generate/video.generate/media.edit 且任务需要参考这张图，必须在对应工具 input 里显式传 "
        "`referenceImages`，例如 `referenceImages:[\"该引用\"]`。如果用户目标不需要该附件，不要传；如果有多个附件，按用户目标选择。";
  else if (kind == "video")
    rule =
        "如果后续调用 video.analyze/media.transcribe/media.edit 且任务需要这个视频，必须在对应工具 input 里显式传 "
        "`sourcePath` 或 `toolPath`。如果用户目标不需要该附件，不要传；如果有多个附件，按用户目标选择。";
  else rule = "如果后续工具调用需要这个附件，必须在对应工具 input 里显式传该引用。不要只在自然语言里提到附件。";
  return "可用附件资源：文件名 `" + attachment_name(attachment) + "`，类型 `" + kind + "`，工具引用 `" + *reference +
         "`。" + rule;
}

Result<LlmInputMessages> build_llm_input_attachments(const std::string& text, const Json& attachments,
                                                     const std::string& protocol, const std::string& model,
                                                     const AttachmentSearchFolders& readable) {
  const std::vector<Json> list = attachment_list(attachments);
  if (list.empty()) {
    Json message = chat_message_value("user", trim_text(text));
    return LlmInputMessages{message, message};
  }
  Json parts = Json::array();
  std::vector<std::string> model_notes;
  std::vector<std::string> note_lines;
  for (const Json& attachment : list) {
    ZARVO_TRY_ASSIGN(std::optional<Json> part, direct_input_attachment_part(attachment, protocol, readable));
    if (part) {
      parts.push_back(std::move(*part));
      if (suppresses_notes(attachment)) continue;
      if (attachment_kind(attachment) == "image") {
        model_notes.push_back(image_note(attachment));
      } else if (std::optional<std::string> note = attachment_reference_note(attachment)) {
        model_notes.push_back(*note);
      }
      note_lines.push_back(attachment_note_line(attachment, true));
      continue;
    }
    if (std::optional<std::string> note = attachment_reference_note(attachment)) model_notes.push_back(*note);
    if (std::optional<std::string> note = fallback_note(attachment, protocol, model)) model_notes.push_back(*note);
    note_lines.push_back(attachment_note_line(attachment, false));
  }
  Json context = chat_message_value("user", join_trimmed_texts(text, joined(model_notes, "\n\n")));
  if (!parts.empty()) context["input_attachments"] = std::move(parts);
  return LlmInputMessages{std::move(context),
                          chat_message_value("user", join_trimmed_texts(text, joined(note_lines, "\n")))};
}

void collect_llm_input_attachments(std::vector<Json>& context, std::vector<Json>& history, const Json& result,
                                   const std::string& protocol, const std::string& model,
                                   const AttachmentSearchFolders& readable) {
  std::vector<Json> attachments;
  append_tool_result_attachments(attachments, result);
  if (result.is_object() && result.contains("data")) append_tool_result_attachments(attachments, result["data"]);
  for (const Json& attachment : attachments) {
    const std::string name = json_name_field(attachment).value_or("knowledge-attachment");
    const std::string kind = attachment_kind(attachment);
    const std::string path =
        first_payload_text(attachment, {"workspaceRelativePath", "path", "absolutePath"}).value_or("<unknown>");
    Result<std::optional<Json>> part = direct_input_attachment_part(attachment, protocol, readable);
    if (part.ok() && part.value()) {
      Json message =
          chat_message_value("user", "上一个工具结果提供了知识库媒体附件 `" + name + "`（" + kind + "，路径 `" + path +
                                         "`）。请直接分析这个附件的真实内容，并结合已有上下文回答。");
      message["input_attachment"] = std::move(*part.value());
      context.push_back(std::move(message));
      history.push_back(chat_message_value("user", "知识库媒体附件：`" + name + "`（" + kind +
                                                       "，已直接输入给模型，路径 `" + path + "`）"));
      continue;
    }
    const std::string media = media_label(kind);
    push_message_to_both(context, history,
                         chat_message_value("user", "工具结果包含知识库媒体附件 `" + name + "`（" + kind + "，路径 `" +
                                                        path + "`），但当前模型 `" + trim_text(model) +
                                                        "` 不支持直接接收该" + media +
                                                        "多模态输入，已降级为普通文字上下文。不要声称已经看过该" +
                                                        media + "的真实内容；如果用户的问题必须基于原始" + media +
                                                        "分析，请明确说明需要切换到支持该媒体类型输入的多模态模型。"));
  }
}

}  // namespace zarvo
