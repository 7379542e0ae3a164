// Inline image attachments.
#include "commerce/image_attachments.h"

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "media/image_source.h"

namespace zarvo {

Result<std::optional<Json>> prepare_image_attachment(std::string_view data_url, std::string_view id_prefix,
                                                     std::string_view file_name) {
  std::string_view text = trim_view(data_url);
  if (text.size() < 5 || !text.starts_with("data:")) return std::optional<Json>{};
  std::string_view rest = text.substr(5);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::optional<Json>{};
  std::string_view header = rest.substr(0, comma);
  std::string_view payload = trim_view(rest.substr(comma + 1));
  if (text_ascii_lower(header).find(";base64") == std::string::npos) return std::optional<Json>{};
  std::string type = trim_text(header.substr(0, header.find(';')));
  std::string mime = type.size() >= 6 && type.starts_with("image/") ? type : "image/jpeg";
  if (payload.empty()) return std::optional<Json>{};
  if (payload.size() / 4 * 3 > kWebImageMaxBytes + kWebImageMaxBytes / 8) return Error{"图片附件超过 64 MiB"};
  int64_t millis = now_millis();
  Json attachment{{"attachmentId", std::string(id_prefix) + "-" + std::to_string(millis < 0 ? 0 : millis)},
                  {"type", "uploaded-file"},
                  {"name", file_name},
                  {"kind", "image"},
                  {"mimeType", mime},
                  {"inlineDataUrl", data_url},
                  {"deliveryMode", "direct-input"},
                  {"requiresMultimodal", true},
                  {"suppressPromptReferenceNote", true},
                  {"directUploadEligible", true},
                  {"processingStrategy", "media-tool"},
                  {"intakeStatus", "ready"},
                  {"capabilities",
                   {{"directInput", true}, {"imageVision", true}, {"workspaceRead", false}, {"textExtract", false}}},
                  {"deliveryPlan", {{"mode", "direct-input"}, {"requiresTool", false}, {"reason", ""}}},
                  {"summary", file_name}};
  return std::optional<Json>{std::move(attachment)};
}

}  // namespace zarvo
