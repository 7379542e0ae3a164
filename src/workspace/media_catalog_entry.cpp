// The lenient media catalog entry reader.
#include "workspace/media_catalog_entry.h"

#include <sys/stat.h>

#include <system_error>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_texts.h"
#include "helpers/held_file_digest.h"
#include "helpers/record_path.h"
#include "helpers/folder_files.h"
#include "workspace/folder_fields.h"
#include "workspace/knowledge_item_fields.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// The asset's file. "absolutePath" and "relativePath" (in the media folder)
// are paths the agent's commands can write, so each is a place inside the
// workspace around the media folder (`record_path_inside`); a place outside
// is never looked at, whether or not anything stands there. An absolute one
// counts when a plain file stands there, looked at with no link on its way
// followed (a link the agent's commands leave there names no asset file).
std::optional<fs::path> asset_file_of(const fs::path& media_dir, const Json& entry) {
  const fs::path root = media_dir.parent_path();
  const fs::path media = media_dir.filename();
  if (auto text = folder_text(entry, {"absolutePath", "absolute_path"}); text && !is_blank(*text))
    if (Result<fs::path> inner = record_path_inside(root, *text, media); inner.ok())
      if (auto info = entry_at_real_path(root / *inner); info && S_ISREG(info->st_mode)) return root / *inner;
  if (auto relative = folder_text(entry, {"relativePath", "relative_path"}))
    if (Result<fs::path> inner = record_path_inside(root, *relative, media); inner.ok()) return root / *inner;
  return std::nullopt;
}

// An address the entry keeps ("previewUrl", "thumbnailUrl"): a web or data
// address as it stands, a local one only when it names a place inside the
// workspace around the media folder.
std::optional<std::string> catalog_address(const fs::path& media_dir, const Json& entry, FolderKeys keys) {
  std::optional<std::string> text = folder_text(entry, keys);
  if (!text || !is_record_path_spelling(*text)) return text;
  if (!record_path_inside(media_dir.parent_path(), *text, media_dir.filename()).ok()) return std::nullopt;
  return text;
}

// The SHA-256 of the asset's plain file, opened with no link on its way
// followed and without blocking; a digest kept for the same version of the
// file is taken again.
std::optional<std::string> asset_file_digest(const fs::path& file) {
  Result<std::string> digest = sha256_real_file_hex(file);
  if (!digest.ok()) return std::nullopt;
  return std::move(digest).value();
}

// The first present key's string as it stands, a number as its decimal
// display, anything else ""; a positive whole number becomes RFC 3339 text.
std::string catalog_time(const Json& entry, FolderKeys keys) {
  const Json* value = first_present_member(entry, keys);
  std::string text;
  if (value && value->is_string()) text = value->get<std::string>();
  else if (value && value->is_number()) text = value->dump();
  std::string trimmed = trim_text(text);
  // A whole number is milliseconds (below 1: no time); other text stays.
  auto millis = parse_signed_decimal(trimmed);
  if (!millis) return trimmed;
  if (*millis < 1) return {};
  return millis_to_rfc3339(*millis).value_or(trimmed);
}

}  // namespace

std::optional<MediaAssetRecord> read_media_catalog_entry(const fs::path& media_dir, const Json& entry) {
  auto id = folder_text(entry, {"id"});
  if (!id) return std::nullopt;
  const std::optional<fs::path> file = asset_file_of(media_dir, entry);
  MediaAssetRecord asset;
  asset.id = *id;
  asset.source = folder_text_or(entry, {"source"}, "imported");
  asset.source_domain = folder_text(entry, {"sourceDomain", "source_domain"});
  if (!asset.source_domain)
    if (auto link = folder_text(entry, {"sourceLink", "source_link"})) asset.source_domain = url_host_lowercase(*link);
  asset.source_link = folder_text(entry, {"sourceLink", "source_link", "sourceUrl", "source_url"});
  asset.project_id = folder_text(entry, {"projectId", "project_id"});
  asset.product_binding = folder_json(entry, {"productBinding", "product_binding"});
  asset.title = folder_text(entry, {"title"});
  asset.prompt = folder_text(entry, {"prompt"});
  asset.provider = folder_text(entry, {"provider"});
  asset.provider_template = folder_text(entry, {"providerTemplate", "provider_template"});
  asset.model = folder_text(entry, {"model"});
  asset.aspect_ratio = folder_text(entry, {"aspectRatio", "aspect_ratio"});
  asset.size = folder_text(entry, {"size"});
  asset.quality = folder_text(entry, {"quality"});
  asset.mime_type = folder_text(entry, {"mimeType", "mime_type"});
  asset.content_hash = folder_text(entry, {"contentHash", "content_hash"});
  // What stands at the file's name, a link as the link: only a plain file
  // is there for the record, and only its bytes are hashed.
  const std::optional<struct stat> found = file ? entry_at_real_path(file->lexically_normal()) : std::nullopt;
  const bool plain_file = found && S_ISREG(found->st_mode);
  if (!asset.content_hash && plain_file) asset.content_hash = asset_file_digest(file->lexically_normal());
  // A relative path leading out of the workspace is none: nothing reads by it.
  asset.relative_path = folder_text(entry, {"relativePath", "relative_path"});
  if (asset.relative_path &&
      !record_path_inside(media_dir.parent_path(), *asset.relative_path, media_dir.filename()).ok())
    asset.relative_path.reset();
  asset.bound_manuscript_path = folder_text(entry, {"boundManuscriptPath", "bound_manuscript_path"});
  asset.created_at = catalog_time(entry, {"createdAt", "created_at"});
  asset.updated_at = catalog_time(entry, {"updatedAt", "updated_at"});
  if (file) {
    asset.absolute_path = file->string();
    asset.preview_url = path_to_file_url(file->string());
    asset.exists = found && !S_ISLNK(found->st_mode);
  } else {
    asset.preview_url = catalog_address(media_dir, entry, {"previewUrl", "preview_url"});
  }
  asset.thumbnail_url = catalog_address(media_dir, entry, {"thumbnailUrl", "thumbnail_url"});
  return asset;
}

}  // namespace zarvo
