// The multimodal part of one attachment: inline data taken as given, or the
// bytes of a local file read only when it is a regular file inside the
// attachment folders.
#include <array>
#include <filesystem>
#include <system_error>

#include "agent/attachment_notes.h"
#include "agent/llm_input_attachments.h"
#include "file_refs/opened_files.h"
#include "helpers/error_text.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> kImageMimeTypes = {"image/png", "image/jpg", "image/jpeg", "image/gif",
                                                             "image/webp"};

struct InlineData {
  std::string mime_type;
  std::string data;
};

// "data:<mime>[;...];base64,<data>"; none for anything else or empty data.
std::optional<InlineData> parse_data_url(std::string_view url) {
  if (!url.starts_with("data:")) return std::nullopt;
  const size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = url.substr(5, comma - 5);
  std::string data = trim_text(url.substr(comma + 1));
  bool base64 = false;
  std::string_view first_piece;
  size_t start = 0;
  for (bool first = true;; first = false) {
    const size_t semicolon = header.find(';', start);
    const std::string_view piece =
        header.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    if (first) first_piece = piece;
    if (text_ascii_lower(piece) == "base64") base64 = true;
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  if (!base64 || data.empty()) return std::nullopt;
  std::string mime = trim_text(first_piece);
  return InlineData{mime.empty() ? "application/octet-stream" : std::move(mime), std::move(data)};
}

// The decoded size base64 text of this length stands for, without decoding it.
size_t estimated_decoded_size(std::string_view data) {
  size_t estimate = data.size() * 3 / 4;
  const size_t padding = data.ends_with("==") ? 2 : data.ends_with("=") ? 1 : 0;
  return estimate > padding ? estimate - padding : 0;
}

// The file's bytes when it is a regular file of 1..limit bytes whose real
// path lies inside a readable folder; none for any other file; an error text
// when it cannot be examined or read.
Result<std::optional<std::string>> read_confined_file(const std::string& path, size_t limit,
                                                      const AttachmentSearchFolders& readable, bool chosen) {
  // A relative path would be read against whatever folder the process runs in.
  if (!fs::path(path).is_absolute()) return std::optional<std::string>();
  std::error_code ec;
  (void)fs::canonical(path, ec);
  if (ec) return Error{io_error_message(ec)};
  // Opened once beneath its folder and judged by what was opened, so a link
  // swapped in since leads nowhere outside.
  const std::vector<fs::path> root{fs::path("/")};
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_file_beneath(path, chosen ? root : readable.folders));
  if (!opened) return std::optional<std::string>();
  if (opened->size < 1 || opened->size > limit) return std::optional<std::string>();
  Result<std::string> bytes = read_opened_file(*opened, limit);
  // A file that grew past the limit, or shrank to nothing, since it was opened.
  if (failed_with(bytes, ErrorKind::InvalidInput)) return std::optional<std::string>();
  if (!bytes.ok()) return std::move(bytes).take_error();
  if (bytes->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(bytes).value());
}

Json attachment_part(const Json& attachment, const std::string& kind, std::string mime_type, std::string data) {
  return Json{{"base64Data", std::move(data)},
              {"kind", kind},
              {"mimeType", std::move(mime_type)},
              {"name", json_name_field(attachment).value_or(default_attachment_name())}};
}

}  // namespace

std::string default_attachment_name() { return "attachment"; }

std::string attachment_delivery_mode(const Json& attachment) {
  return text_ascii_lower(json_non_empty_string(attachment, "deliveryMode").value_or(""));
}

bool protocol_accepts_attachment_kind(std::string_view protocol, std::string_view kind) {
  if (protocol == "openai" || protocol == "anthropic") return kind == "image";
  if (protocol == "gemini")
    return kind == "text" || kind == "image" || kind == "audio" || kind == "video" || kind == "binary" ||
           kind == "document";
  return false;
}

bool is_direct_image_mime_type(std::string_view mime_type) {
  const std::string lower = text_ascii_lower(trim_view(mime_type));
  for (std::string_view accepted : kImageMimeTypes)
    if (lower == accepted) return true;
  return false;
}

Result<std::optional<Json>> direct_input_attachment_part(const Json& attachment, std::string_view protocol,
                                                         const AttachmentSearchFolders& readable) {
  if (attachment_delivery_mode(attachment) != "direct-input") return std::optional<Json>();
  const std::string kind = attachment_kind(attachment);
  std::optional<InlineData> inline_data;
  if (std::optional<std::string> url = json_non_empty_string(attachment, "inlineDataUrl"))
    inline_data = parse_data_url(*url);
  std::optional<std::string> data =
      inline_data ? std::optional<std::string>(inline_data->data) : json_non_empty_string(attachment, "base64Data");
  std::string mime_type = json_non_empty_string(attachment, "mimeType")
                              .value_or(inline_data ? inline_data->mime_type : "application/octet-stream");
  if (!protocol_accepts_attachment_kind(protocol, kind)) return std::optional<Json>();
  if ((protocol == "openai" || protocol == "anthropic") && !is_direct_image_mime_type(mime_type))
    return std::optional<Json>();
  const size_t limit = kind == "image" ? kImageAttachmentLimit : kMediaAttachmentLimit;
  if (data) {
    const size_t estimate = estimated_decoded_size(*data);
    if (estimate < 1 || estimate > limit) return std::optional<Json>();
    return std::optional<Json>(attachment_part(attachment, kind, std::move(mime_type), std::move(*data)));
  }
  std::optional<std::string> path = first_payload_text(attachment, {"absolutePath", "originalAbsolutePath"});
  if (!path) return std::optional<Json>();
  // A file the person chose is registered under the attachment's id with
  // that very path; only the back end writes the registry.
  bool chosen = false;
  if (auto id = json_non_empty_string(attachment, "attachmentId")) {
    auto found = readable.registered_files.find(*id);
    chosen = found != readable.registered_files.end() && trim_text(found->second) == *path;
  }
  ZARVO_TRY_ASSIGN(std::optional<std::string> bytes, read_confined_file(*path, limit, readable, chosen));
  if (!bytes) return std::optional<Json>();
  return std::optional<Json>(attachment_part(attachment, kind, std::move(mime_type), encode_base64(*bytes)));
}

}  // namespace zarvo
