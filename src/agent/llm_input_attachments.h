// How the files attached to a turn reach the model: as a multimodal part
// (inline base64 data the protocol code turns into an image, audio, video or
// document input) or only as notes telling the model where the file is and
// how tools reach it, with a fallback notice when the model cannot see a file
// the user expects it to see.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "session/session_attachment_paths.h"

namespace zarvo {

inline constexpr std::size_t kImageAttachmentLimit = 8 * 1024 * 1024;
inline constexpr std::size_t kMediaAttachmentLimit = 20 * 1024 * 1024;

// The input as sent to the model, and as kept in the history.
struct LlmInputMessages {
  Json context_message;
  Json history_message;
};

// "attachment".
std::string default_attachment_name();
// `deliveryMode` trimmed and ASCII lower-cased; empty when missing.
std::string attachment_delivery_mode(const Json& attachment);
// Whether the protocol ("openai", "anthropic", "gemini") takes parts of this kind.
bool protocol_accepts_attachment_kind(std::string_view protocol, std::string_view kind);
// image/png, image/jpg, image/jpeg, image/gif or image/webp, trimmed, any case.
bool is_direct_image_mime_type(std::string_view mime_type);
// "可用附件资源：…" with the first stable reference; none without one.
std::optional<std::string> attachment_reference_note(const Json& attachment);

// The part {base64Data, kind, mimeType, name} of an attachment sent directly;
// none when it is not asked for, not accepted or out of the size limits; an
// error text when its file cannot be examined or read. A local file is read
// only when its real path lies inside one of the readable folders and it is a
// regular file; any other file gives no part, never an error, so a path a
// tool or a model wrote cannot send an arbitrary file to the provider.
Result<std::optional<Json>> direct_input_attachment_part(const Json& attachment, std::string_view protocol,
                                                         const AttachmentSearchFolders& readable);

// The user's message with its attachments (an array, a single object or
// null) as the request-list message and the transcript-list message.
Result<LlmInputMessages> build_llm_input_attachments(const std::string& text, const Json& attachments,
                                                     const std::string& protocol, const std::string& model,
                                                     const AttachmentSearchFolders& readable);

// After a successful tool call: the media its result offers for direct
// input ("llmInputAttachments", top level then under "data") follow the tool
// message in both lists, as parts or as fallback notes. Never fails.
void collect_llm_input_attachments(std::vector<Json>& context, std::vector<Json>& history, const Json& result,
                                   const std::string& protocol, const std::string& model,
                                   const AttachmentSearchFolders& readable);

}  // namespace zarvo
