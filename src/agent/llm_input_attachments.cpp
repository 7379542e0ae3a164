// Model input attachments: parts, notes and fallback notices.
#include "agent/llm_input_attachments.h"

namespace zarvo {

std::string default_attachment_name() { return "attachment"; }

std::string attachment_delivery_mode(const Json&) { return {}; }

bool protocol_accepts_attachment_kind(std::string_view, std::string_view) { return false; }

std::optional<std::string> attachment_reference_note(const Json&) { return std::nullopt; }

Result<std::optional<Json>> direct_input_attachment_part(const Json&, std::string_view,
                                                         const AttachmentSearchFolders&) {
  return std::optional<Json>();
}

Result<LlmInputMessages> build_llm_input_attachments(const std::string&, const Json&, const std::string&,
                                                     const std::string&, const AttachmentSearchFolders&) {
  return Error{"not available"};
}

void collect_llm_input_attachments(std::vector<Json>&, std::vector<Json>&, const Json&, const std::string&,
                                   const std::string&, const AttachmentSearchFolders&) {}

}  // namespace zarvo
