// The MIME table used for attachments, uploads and the choice of media handling.
#include "helpers/mime_type.h"

#include <array>
#include <optional>
#include <string_view>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

struct MimeRow {
  std::string_view ext;
  std::string_view mime;
  std::string_view kind;
};

// Videos share the wildcard type: the players downstream sniff the container.
constexpr std::array<MimeRow, 30> kMimeTable{{
    {"png", "image/png", "image"},
    {"gif", "image/gif", "image"},
    {"bmp", "image/bmp", "image"},
    {"webp", "image/webp", "image"},
    {"jpeg", "image/jpeg", "image"},
    {"jpg", "image/jpeg", "image"},
    {"svg", "image/svg+xml", "image"},
    {"mp3", "audio/mpeg", "audio"},
    {"wav", "audio/wav", "audio"},
    {"m4a", "audio/mp4", "audio"},
    {"aac", "audio/aac", "audio"},
    {"ogg", "audio/ogg", "audio"},
    {"mp4", "video/*", "video"},
    {"mov", "video/*", "video"},
    {"mkv", "video/*", "video"},
    {"avi", "video/*", "video"},
    {"webm", "video/*", "video"},
    {"md", "text/plain", "text"},
    {"ts", "text/plain", "text"},
    {"js", "text/plain", "text"},
    {"txt", "text/plain", "text"},
    {"csv", "text/plain", "text"},
    {"tsx", "text/plain", "text"},
    {"jsx", "text/plain", "text"},
    {"css", "text/plain", "text"},
    {"json", "text/plain", "text"},
    {"html", "text/plain", "text"},
    {"pdf", "application/pdf", "document"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "document"},
}};
constexpr MimeRow kPptx{"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
                        "document"};

// The extension of the last component: after its last full stop, when that
// full stop is not the component's first character.
std::optional<std::string> file_extension(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  return text_ascii_lower(ext);
}

}  // namespace

MimeGuess guess_mime_type(const std::filesystem::path& path) {
  if (auto ext = file_extension(path)) {
    for (const MimeRow& row : kMimeTable) {
      if (row.ext == *ext) return {std::string(row.mime), std::string(row.kind)};
    }
    if (*ext == kPptx.ext) return {std::string(kPptx.mime), std::string(kPptx.kind)};
  }
  return {"application/octet-stream", "binary"};
}

}  // namespace zarvo
