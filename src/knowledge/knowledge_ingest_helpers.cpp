// The importers' shared operations.
#include "knowledge/knowledge_ingest_helpers.h"

#include <curl/curl.h>

#include <memory>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "workspace/knowledge_item_fields.h"

namespace zarvo {

namespace {

// One part of an absolute URL as libcurl parses it; none when it does not.
std::optional<std::string> url_part(std::string_view text, CURLUPart which) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  std::string owned(text);
  if (owned.find('\0') != std::string::npos) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  char* part = nullptr;
  if (curl_url_get(url.get(), which, &part, 0) != CURLUE_OK || !part) return std::nullopt;
  std::string out(part);
  curl_free(part);
  return out;
}

}  // namespace

Result<std::string> require_active_space(const AppState& state, const std::optional<std::string>& requested) {
  ZARVO_TRY_ASSIGN(std::string active, read_active_space_id(state));
  if (requested) {
    std::string wanted = trim_text(*requested);
    if (!wanted.empty() && wanted != active)
      return Error{"当前仅支持写入活动空间；请求 spaceId=" + wanted + "，活动空间=" + active, ErrorKind::Refused};
  }
  return active;
}

std::optional<std::string> entry_source_domain(const KnowledgeSourceInput& source) {
  if (source.source_domain && !is_blank(*source.source_domain))
    return text_ascii_lower(trim_view(*source.source_domain));
  std::optional<std::string> url;
  if (source.source_link && !is_blank(*source.source_link)) url = trim_text(*source.source_link);
  else if (source.source_url && !is_blank(*source.source_url)) url = trim_text(*source.source_url);
  if (!url) return std::nullopt;
  return source_url_host(*url);
}

std::optional<std::string> source_url_host(std::string_view url) {
  if (url.empty() || trim_view(url).size() != url.size()) return std::nullopt;
  return url_host_lowercase(url);
}

std::optional<std::string> source_url_path(std::string_view url) { return url_part(url, CURLUPART_PATH); }

std::optional<std::string> sanitized_name(std::string_view text) {
  if (is_blank(text)) return std::nullopt;
  return sanitize_file_name(trim_view(text));
}

std::optional<std::string> note_folder_name(std::string_view id, const std::optional<std::string>& folder_path) {
  if (folder_path) {
    std::string_view path = *folder_path;
    size_t end = path.size();
    while (end > 0) {
      size_t cut = path.find_last_of("/\\", end - 1);
      size_t start = cut == std::string_view::npos ? 0 : cut + 1;
      std::string_view piece = path.substr(start, end - start);
      if (!is_blank(piece)) {
        if (auto name = sanitized_name(piece)) return name;
        break;
      }
      if (cut == std::string_view::npos) break;
      end = cut;
    }
  }
  return sanitized_name(id);
}

std::string collapse_and_clip(std::string_view text, size_t limit) {
  std::string joined;
  size_t pos = 0;
  bool pending_space = false;
  while (pos < text.size()) {
    size_t len = 0;
    if (is_space_char_at(text, pos, len)) {
      pending_space = !joined.empty();
      pos += len;
      continue;
    }
    size_t char_len = text_char_length_at(text, pos);
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    joined.append(text.substr(pos, char_len));
    pos += char_len;
  }
  if (text_char_count(joined) > limit) return std::string(text_char_prefix(joined, limit)) + "...";
  return joined;
}

std::optional<std::string> media_extension_from_source(std::string_view source) {
  std::string trimmed = trim_text(source);
  if (trimmed.empty()) return std::nullopt;
  std::string path = source_url_path(trimmed).value_or(trimmed);
  size_t slash = path.find_last_of('/');
  std::string_view name =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = trim_view(name.substr(dot + 1));
  while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  if (ext.empty()) return std::nullopt;
  std::string lower = text_ascii_lower(ext);
  if (lower == "jpeg") return std::string("jpg");
  return lower;
}

std::optional<std::string> meta_transcript_file(const Json& meta) {
  if (!meta.is_object()) return std::nullopt;
  for (const char* key : {"transcriptFile", "transcript_file"}) {
    auto it = meta.find(key);
    if (it == meta.end()) continue;
    if (it->is_string() && !is_blank(it->get_ref<const std::string&>()))
      return trim_text(it->get_ref<const std::string&>());
    break;
  }
  auto it = meta.find("transcript");
  if (it != meta.end() && it->is_string() && !is_blank(it->get_ref<const std::string&>()))
    return std::string("transcript.md");
  return std::nullopt;
}

}  // namespace zarvo
