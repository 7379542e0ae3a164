// The knowledge media import and the chat attachment import.
#include "knowledge/media_asset_ingest.h"

#include <system_error>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "file_refs/opened_files.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "file_refs/asset_url.h"
#include "helpers/file_digest_cache.h"
#include "file_refs/file_import.h"
#include "helpers/mime_type.h"
#include "knowledge/chat_attachment_import.h"
#include "knowledge/knowledge_index_calls.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "media/image_source.h"
#include "media/media_catalog.h"
#include "workspace/catalog_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool lies_inside(const fs::path& dir, const fs::path& file) {
  auto relative = relative_to_workspace(dir, file);
  return relative && !relative->empty();
}

// A copy this import made in its folder taken back: removed beneath the
// folder held, never by its name.
void remove_if_made_in(const HeldFolder& dir, const fs::path& file) {
  if (file.parent_path() != dir.path() || !file.has_filename()) return;
  (void)dir.remove(file.filename());
}

// A stored relativePath that names a place inside the media folder: plain
// names only, no root, "." or "..".
bool plain_relative_path(const std::string& text) {
  if (is_blank(text)) return false;
  fs::path path(text);
  if (path.has_root_path()) return false;
  for (const fs::path& part : path)
    if (part == "." || part == ".." || part.empty()) return false;
  return true;
}

// The media folder as text when it is in plain form (absolute; no empty,
// "." or ".." piece; no trailing "/"): then a path whose text starts with it
// and a "/" begins with all its components, and no path needs to be split.
std::optional<std::string> plain_root_text(const fs::path& media_dir) {
  std::string text = media_dir.string();
  if (text.size() < 2 || text.front() != '/' || text.back() == '/') return std::nullopt;
  if (fs::path(text).lexically_normal().string() != text) return std::nullopt;
  return text;
}

bool belongs_to_media_dir(const MediaAssetRecord& asset, const fs::path& media_dir,
                          const std::optional<std::string>& root_text) {
  if (asset.absolute_path && !is_blank(*asset.absolute_path)) {
    const std::string& path = *asset.absolute_path;
    if (root_text && path.starts_with(*root_text) &&
        (path.size() == root_text->size() || path[root_text->size()] == '/'))
      return true;
    return relative_to_workspace(media_dir, fs::path(path)).has_value();
  }
  return asset.relative_path && plain_relative_path(*asset.relative_path);
}

// Copies a local regular file into the import folder.
// The file is opened once (as its caller may name it, when a caller named
// it) and that file copied.
Result<fs::path> copy_local_file(const fs::path& source, const HeldFolder& import_dir, bool caller_named) {
  ZARVO_TRY_ASSIGN(OpenedFile opened, caller_named ? open_caller_named_file(source) : open_regular_file(source));
  return import_file_data_into_folder(opened.file.fd, source, import_dir);
}

// The item's source stored as a file in the import folder.
Result<fs::path> store_item_file(std::string_view text, const HeldFolder& import_dir) {
  std::error_code ec;
  if (auto local = asset_url_to_local_path(text); local && fs::exists(*local, ec))
    return copy_local_file(*local, import_dir, true);
  return load_image_source(text, import_dir);
}

std::string now_rfc3339() { return millis_to_rfc3339(now_millis()).value_or(now_millis_text()); }

}  // namespace

Status load_knowledge_media_context(AppState& state) {
  // The same folder the imports and the catalog writer use.
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  const std::optional<std::string> root_text = plain_root_text(media_dir);
  ZARVO_TRY_ASSIGN(bool keep, with_store(state, [&](const AppStore& store) {
                     const auto& assets = store_list<MediaAssetRecord>(store);
                     if (assets.empty()) return false;
                     for (const MediaAssetRecord& asset : assets)
                       if (!belongs_to_media_dir(asset, media_dir, root_text)) return false;
                     return true;
                   }));
  if (keep) return {};
  // Held as the catalog writer holds it: a link the person trusted there followed.
  std::vector<MediaAssetRecord> loaded = read_media_catalog_file(app_folder_for_reads(state, "media"));
  auto replaced = change_store(state, [&](AppStore& store) {
    store_list<MediaAssetRecord>(store) = std::move(loaded);
    return true;
  });
  if (!replaced.ok()) return std::move(replaced).take_error();
  return {};
}

std::optional<std::string> title_from_source(std::string_view source) {
  std::string text = trim_text(source);
  if (text.empty() || starts_with(text, "data:")) return std::nullopt;
  std::string last;
  if (auto url_path = source_url_path(text)) {
    if (!starts_with(*url_path, "/")) return std::nullopt;
    std::string_view path = *url_path;
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    last = std::string(path.substr(path.find_last_of('/') + 1));
  } else {
    last = fs::path(text).filename().string();
  }
  std::string stem = trim_text(fs::path(last).stem().string());
  if (stem.empty()) return std::nullopt;
  return stem;
}

Result<MediaAssetRecord> build_imported_media_asset(const fs::path& media_dir, const fs::path& file,
                                                    std::string_view label, const KnowledgeSourceInput& source,
                                                    const KnowledgeMediaAssetItemInput& item) {
  const MimeGuess guessed = guess_mime_type(file);
  std::string mime = guessed.mime;
  if (auto wished = trimmed_non_blank(item.mime_type); wished && starts_with(*wished, "image/")) mime = *wished;
  if (guessed.kind != "image" && !starts_with(mime, "image/"))
    return Error{"media-assets 仅支持图片导入，当前文件不是图片: " + file.string()};
  auto relative = relative_to_workspace(media_dir, file);
  if (!relative) return Error{"素材路径不在 workspace media 目录内"};
  ZARVO_TRY_ASSIGN(std::string digest, regular_file_sha256(file));
  MediaAssetRecord asset;
  asset.id = make_id("media");
  asset.source = std::string(label);
  asset.source_domain = entry_source_domain(source);
  asset.source_link = trimmed_non_blank(source.source_link);
  if (!asset.source_link) asset.source_link = trimmed_non_blank(source.source_url);
  asset.title = trimmed_non_blank(item.title);
  if (!asset.title) asset.title = title_from_source(item.source);
  asset.mime_type = mime;
  asset.content_hash = digest;
  asset.relative_path = *relative;
  asset.absolute_path = file.string();
  asset.preview_url = path_to_file_url(file.string());
  asset.created_at = now_rfc3339();
  asset.updated_at = asset.created_at;
  asset.exists = true;
  return asset;
}

void announce_media_assets_changed(const KnowledgeEventContext* events, AppState& state) {
  if (!events) return;
  events->emit("knowledge:changed", Json{{"at", now_millis_text()}, {"kind", "media-assets"}});
  mark_knowledge_index_pending(state, "media-assets-changed");
}

Result<Json> ingest_media_assets(const KnowledgeEventContext* events, AppState& state,
                                 const KnowledgeMediaAssetIngestRequest& request) {
  ZARVO_TRY_STATUS(require_active_space(state, request.space_id));
  (void)load_knowledge_media_context(state);
  if (request.items.empty()) return Error{"media-assets 至少需要一个 item"};
  if (request.items.size() > kMaxMediaAssetItems)
    return Error{"单次 media-assets 最多支持 " + std::to_string(kMaxMediaAssetItems) + " 项"};
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  // The import folder held beneath the workspace: a link in place of
  // "media", "imports" or this folder is refused with the reason.
  ZARVO_TRY_ASSIGN(HeldFolder import_dir,
                   held_workspace_folder(state, fs::path("media") / "imports" / "knowledge-api"));

  std::vector<MediaAssetRecord> added;
  Json answered = Json::array();
  size_t reused = 0;
  for (const KnowledgeMediaAssetItemInput& item : request.items) {
    std::string text = trim_text(item.source);
    if (text.empty()) return Error{"media-assets item 缺少 source"};
    ZARVO_TRY_ASSIGN(fs::path stored, store_item_file(text, import_dir));
    ZARVO_TRY_ASSIGN(std::string digest, regular_file_sha256(stored));
    ZARVO_TRY_ASSIGN(auto existing, resolve_media_asset(state, digest));
    if (existing) {
      remove_if_made_in(import_dir, stored);
      answered.push_back(record_to_value(*existing));
      ++reused;
      continue;
    }
    auto built = build_imported_media_asset(media_dir, stored, "knowledge-api", request.source, item);
    if (!built.ok()) {
      remove_if_made_in(import_dir, stored);
      return std::move(built).take_error();
    }
    answered.push_back(record_to_value(built.value()));
    added.push_back(std::move(built).value());
  }
  if (!added.empty()) {
    ZARVO_TRY_STATUS(add_media_asset(state, added));
    ZARVO_TRY_STATUS(write_media_catalog(state));
    announce_media_assets_changed(events, state);
  }
  return Json{{"success", true},
              {"kind", "media-assets"},
              {"imported", added.size()},
              {"reused", reused},
              {"assets", std::move(answered)}};
}

Result<MediaAssetRecord> import_chat_attachment(AppState& state, const fs::path& path) {
  (void)load_knowledge_media_context(state);
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  const fs::path file = path;
  fs::path stored = file;
  std::optional<HeldFolder> copy_dir;
  if (!lies_inside(media_dir, file)) {
    ZARVO_TRY_ASSIGN(HeldFolder import_dir,
                     held_workspace_folder(state, fs::path("media") / "imports" / "chat-attachments"));
    // The attachment the app staged itself.
    ZARVO_TRY_ASSIGN(stored, copy_local_file(file, import_dir, false));
    copy_dir = import_dir;
  }
  ZARVO_TRY_ASSIGN(std::string digest, regular_file_sha256(stored));
  ZARVO_TRY_ASSIGN(auto existing, resolve_media_asset(state, digest));
  if (existing) {
    if (copy_dir) remove_if_made_in(*copy_dir, stored);
    return std::move(*existing);
  }
  KnowledgeMediaAssetItemInput item;
  item.source = file.string();
  item.title = title_from_source(item.source);
  ZARVO_TRY_ASSIGN(MediaAssetRecord asset,
                   build_imported_media_asset(media_dir, stored, "chat-upload", KnowledgeSourceInput{}, item));
  ZARVO_TRY_STATUS(add_media_asset(state, {asset}));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  announce_media_assets_changed(&kKnowledgeEventsToFrontEnd, state);
  return asset;
}

}  // namespace zarvo
