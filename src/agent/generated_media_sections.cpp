// Generated media sections of a reply.
#include "agent/generated_media_sections.h"

#include <initializer_list>
#include <set>
#include <span>

#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

// The first of the keys present in the asset, whatever its value.
const Json* first_present(const Json& asset, std::initializer_list<const char*> keys) {
  if (!asset.is_object()) return nullptr;
  for (const char* key : keys) {
    auto it = asset.find(key);
    if (it != asset.end()) return &*it;
  }
  return nullptr;
}

bool looks_like_local_path(const std::string& text) {
  return text.starts_with('/') || text.starts_with("\\\\") || (text.size() > 1 && text[1] == ':');
}

}  // namespace

bool path_has_media_extension(std::string_view text, std::string_view kind) {
  static constexpr std::string_view kVideo[] = {".mp4", ".webm", ".mov", ".m4v", ".avi", ".mkv"};
  static constexpr std::string_view kImage[] = {".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp", ".svg", ".avif"};
  std::span<const std::string_view> extensions;
  if (kind == "video") extensions = kVideo;
  else if (kind == "image") extensions = kImage;
  else return false;
  const std::string lower = text_ascii_lower(trim_view(text));
  for (std::string_view extension : extensions)
    if (lower.find(extension) != std::string::npos) return true;
  return false;
}

std::optional<MediaItem> generated_media_item(const Json& asset, std::string_view kind) {
  std::string url;
  std::optional<std::string> preview = opt_json_trimmed_string(first_present(asset, {"previewUrl", "preview_url"}));
  std::optional<std::string> absolute =
      opt_json_trimmed_string(first_present(asset, {"absolutePath", "absolute_path"}));
  if (preview && path_has_media_extension(*preview, kind)) {
    url = !preview->starts_with("file://") && looks_like_local_path(*preview) ? path_to_file_url(*preview) : *preview;
  } else if (absolute && path_has_media_extension(*absolute, kind)) {
    url = path_to_file_url(*absolute);
  } else {
    return std::nullopt;
  }
  std::optional<std::string> key =
      opt_json_trimmed_string(first_present(asset, {"id", "assetId", "relativePath", "absolutePath", "previewUrl"}));
  return MediaItem{key.value_or(url), std::move(url)};
}

bool reply_lacks_media_link(std::string_view reply, const MediaItem& item) {
  const std::string_view r = trim_view(reply);
  const std::string_view u = trim_view(item.url);
  if (r.empty() || u.empty()) return true;
  const std::string url(u);
  for (const std::string& form : {"](" + url + ")", "src=\"" + url + "\"", "src='" + url + "'"})
    if (r.find(form) != std::string_view::npos) return false;
  return true;
}

std::string append_media_section(std::string_view reply, std::string_view heading,
                                 const std::vector<MediaItem>& items) {
  std::string out = trim_text(reply);
  std::set<std::string> seen;
  std::string lines;
  int number = 0;
  for (const MediaItem& item : items) {
    if (is_blank(item.key) || is_blank(item.url)) continue;
    // A url counts as met even when the reply already shows it.
    if (!seen.insert(item.url).second) continue;
    if (!reply_lacks_media_link(out, item)) continue;
    if (number > 0) lines += "\n\n";
    lines += "![generated-" + std::to_string(++number) + "](<" + item.url + ">)";
  }
  if (number == 0) return out;
  std::string section = std::string(heading) + "\n\n" + lines;
  return out.empty() ? section : out + "\n\n" + section;
}

std::string append_generated_media_sections(std::string_view reply, const std::vector<MediaItem>& images,
                                            const std::vector<MediaItem>& videos) {
  return append_media_section(append_media_section(reply, kGeneratedImagesHeading, images), kGeneratedVideosHeading,
                              videos);
}

}  // namespace zarvo
