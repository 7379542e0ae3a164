// The extension table behind previews and written images.
#include "file_refs/preview_types.h"

#include <array>

namespace zarvo {

namespace {

struct PreviewType {
  std::string_view extension;
  std::string_view kind;
  std::string_view mime;  // empty: none
};

constexpr auto kPreviewTypes = std::to_array<PreviewType>({
    {"png", "image", "image/png"},
    {"jpg", "image", "image/jpeg"},
    {"jpeg", "image", "image/jpeg"},
    {"gif", "image", "image/gif"},
    {"bmp", "image", "image/bmp"},
    {"svg", "image", "image/svg+xml"},
    {"ico", "image", "image/x-icon"},
    {"tif", "image", "image/tiff"},
    {"tiff", "image", "image/tiff"},
    {"webp", "image", "image/webp"},
    {"avif", "image", "image/avif"},
    {"mp4", "video", "video/mp4"},
    {"m4v", "video", "video/mp4"},
    {"mov", "video", "video/quicktime"},
    {"ogv", "video", "video/ogg"},
    {"webm", "video", "video/webm"},
    {"mkv", "video", ""},
    {"avi", "video", ""},
    {"mp3", "audio", "audio/mpeg"},
    {"wav", "audio", "audio/wav"},
    {"m4a", "audio", "audio/mp4"},
    {"aac", "audio", "audio/aac"},
    {"ogg", "audio", "audio/ogg"},
    {"oga", "audio", "audio/ogg"},
    {"flac", "audio", "audio/flac"},
    {"opus", "audio", "audio/opus"},
    {"pdf", "pdf", "application/pdf"},
    {"doc", "document", "application/msword"},
    {"docx", "document", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"odt", "document", "application/vnd.oasis.opendocument.text"},
    {"ppt", "document", "application/vnd.ms-powerpoint"},
    {"pptx", "document", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odp", "document", "application/vnd.oasis.opendocument.presentation"},
    {"xls", "document", "application/vnd.ms-excel"},
    {"xlsx", "document", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ods", "document", "application/vnd.oasis.opendocument.spreadsheet"},
    {"htm", "html", "text/html"},
    {"html", "html", "text/html"},
    {"md", "text", "text/markdown"},
    {"markdown", "text", "text/markdown"},
    {"json", "text", "application/json"},
    {"yml", "text", "application/yaml"},
    {"yaml", "text", "application/yaml"},
    {"xml", "text", "application/xml"},
    {"csv", "text", "text/csv"},
    {"tsv", "text", "text/tab-separated-values"},
    {"vtt", "text", "text/vtt"},
    {"zip", "archive", "application/zip"},
    {"gz", "archive", "application/gzip"},
    {"tgz", "archive", "application/gzip"},
    {"tar", "archive", "application/x-tar"},
    {"7z", "archive", ""},
    {"rar", "archive", ""},
});

// Source and configuration files previewed as plain text.
constexpr auto kPlainTextExtensions = std::to_array<std::string_view>({
    "c",    "h",    "r",     "sh",    "ts",    "js",    "rs",     "py",     "go",         "cc",   "hh",
    "rb",   "kt",   "pl",    "pm",    "txt",   "log",   "srt",    "ini",    "env",        "sql",  "zsh",
    "tsx",  "jsx",  "mjs",   "cjs",   "cpp",   "cxx",   "hpp",    "hxx",    "css",        "vue",  "php",
    "kts",  "lua",  "diff",  "toml",  "conf",  "bash",  "fish",   "lock",   "java",       "scss", "sass",
    "less", "dart", "patch", "astro", "swift", "scala", "config", "svelte", "dockerfile",
});

const PreviewType* find_type(const std::optional<std::string>& extension) {
  static constexpr PreviewType kPlainText{"", "text", "text/plain"};
  if (!extension) return nullptr;
  for (const PreviewType& row : kPreviewTypes)
    if (row.extension == *extension) return &row;
  for (std::string_view name : kPlainTextExtensions)
    if (name == *extension) return &kPlainText;
  return nullptr;
}

}  // namespace

std::string_view preview_kind(const std::optional<std::string>& extension, bool is_local) {
  const PreviewType* row = find_type(extension);
  if (row) return row->kind;
  return is_local ? "unknown" : "web";
}

std::optional<std::string_view> preview_mime_type(const std::optional<std::string>& extension) {
  const PreviewType* row = find_type(extension);
  if (!row || row->mime.empty()) return std::nullopt;
  return row->mime;
}

}  // namespace zarvo
