// Catalog items and files of notes, videos and document sources, their
// hashes, the pictures visual indexing reads, and the catalog refresh.
#include "knowledge_index/note_catalog.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "app_state/workspace.h"
#include "core/utf8.h"
#include "events/event_sink.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "file_refs/asset_url.h"
#include "file_refs/document_source_seal.h"
#include "helpers/siphash13.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/source_fingerprint.h"
#include "knowledge_index/text_runs.h"
#include "knowledge_index/visual_candidate_path.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> not_blank(const std::optional<std::string>& text) {
  if (text && !is_blank(*text)) return text;
  return std::nullopt;
}

std::string note_kind(const std::optional<std::string>& capture_kind) {
  static constexpr std::string_view kOwnKinds[] = {"link-article", "zhihu-answer", "zhihu-article", "wechat-article"};
  if (capture_kind)
    for (std::string_view kind : kOwnKinds)
      if (*capture_kind == kind) return std::string(kind);
  return "redbook-note";
}

bool regular_file_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The files named `names` (with their roles) of an item's folder.
Result<std::vector<KnowledgeCatalogFile>> folder_files(
    const KnowledgeCatalogSummary& item, std::initializer_list<std::pair<const char*, const char*>> names) {
  std::vector<KnowledgeCatalogFile> files;
  if (!item.folder_path) return files;
  const fs::path folder(*item.folder_path);
  auto opened = open_folder(folder);
  if (!opened.ok()) return files;  // a folder that is gone or unreadable holds no files
  for (const auto& [name, role] : names) {
    ZARVO_TRY_ASSIGN(std::optional<KnowledgeCatalogFile> entry,
                     catalog_file_entry(item.item_id, *opened, folder / name, role));
    if (entry) files.push_back(std::move(*entry));
  }
  return files;
}

std::string siphash_hex(std::string_view text) {
  SipHash13 hash;
  hash.write(text);
  return hash.finish_hex();
}

}  // namespace

std::string catalog_preview_text(std::string_view text) {
  return std::string(text_char_prefix(collapse_white_space(text), kCatalogPreviewChars));
}

std::optional<std::string> guess_catalog_language(std::string_view text) {
  size_t ideographs = 0;
  size_t letters = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    size_t len = utf8_decode_at(text, pos, cp);
    if (len == 0) {
      ++pos;
      continue;
    }
    if (cp >= 0x4E00 && cp <= 0x9FFF) ++ideographs;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) ++letters;
    pos += len;
  }
  if (ideographs == 0 && letters == 0) return std::nullopt;
  return ideographs < letters ? "en" : "zh";
}

KnowledgeCatalogSummary catalog_item_from_note(KnowledgeNoteRecord note) {
  KnowledgeCatalogSummary item;
  item.item_id = note.id;
  item.kind = note_kind(note.capture_kind);
  item.note_type = std::move(note.type);
  item.capture_kind = std::move(note.capture_kind);
  item.title = std::move(note.title);
  item.author = std::move(note.author);
  item.author_id = std::move(note.author_id);
  item.author_url = std::move(note.author_url);
  item.site_name = std::move(note.site_name);
  item.source_url = std::move(note.source_url);
  item.folder_path = note.folder_path;
  item.root_path = std::move(note.folder_path);
  item.cover_url = std::move(note.cover);
  item.preview_text = not_blank(note.excerpt) ? *note.excerpt : catalog_preview_text(note.content);
  item.owner_type = item.kind;
  item.owner_id = note.id;
  item.created_at = note.created_at;
  item.updated_at = std::move(note.created_at);
  item.tags = note.tags ? std::move(*note.tags) : std::vector<std::string>{};
  item.language = guess_catalog_language(item.preview_text + " " + join_texts(item.tags, " "));
  item.has_video = note.video.has_value();
  item.has_transcript = not_blank(note.transcript).has_value();
  item.status = std::move(note.transcription_status);
  return item;
}

KnowledgeCatalogSummary catalog_item_from_video(YoutubeVideoRecord video) {
  KnowledgeCatalogSummary item;
  item.item_id = video.id;
  item.kind = "youtube-video";
  item.title = std::move(video.title);
  item.author = "YouTube";
  item.source_url = std::move(video.video_url);
  item.folder_path = video.folder_path;
  item.root_path = std::move(video.folder_path);
  item.thumbnail_url = std::move(video.thumbnail_url);
  std::optional<std::string> preview =
      video.status == std::optional<std::string>("failed") ? not_blank(video.subtitle_error) : not_blank(video.summary);
  item.preview_text = preview ? *preview : catalog_preview_text(video.description);
  item.owner_type = "youtube-video";
  item.owner_id = video.id;
  item.created_at = video.created_at;
  item.updated_at = std::move(video.created_at);
  item.language = guess_catalog_language(item.preview_text);
  item.has_video = true;
  item.has_transcript = not_blank(video.subtitle_content).has_value();
  item.status = std::move(video.status);
  return item;
}

KnowledgeCatalogSummary catalog_item_from_document_source(DocumentKnowledgeSourceRecord source) {
  KnowledgeCatalogSummary item;
  item.item_id = source.id;
  item.kind = "document-source";
  item.title = std::move(source.name);
  item.preview_text =
      source.sample_files.empty() ? source.root_path : catalog_preview_text(join_texts(source.sample_files, " "));
  item.root_path = std::move(source.root_path);
  item.owner_type = "document-source";
  item.owner_id = source.id;
  item.created_at = std::move(source.created_at);
  item.updated_at = std::move(source.updated_at);
  item.language = guess_catalog_language(item.preview_text);
  item.status = source.indexing ? std::optional<std::string>("indexing") : std::move(source.index_error);
  item.sample_files = std::move(source.sample_files);
  item.file_count = source.file_count;
  return item;
}

Result<std::optional<KnowledgeCatalogFile>> catalog_file_entry(const std::string& item_id, const OpenedFolder& folder,
                                                               const fs::path& path, const std::string& role) {
  if (!regular_file_at(path)) return std::optional<KnowledgeCatalogFile>();
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_file_beneath(path, folder));
  if (!opened) return std::optional<KnowledgeCatalogFile>();
  ZARVO_TRY_ASSIGN(SourceFingerprint fingerprint, remembered_opened_fingerprint(path, opened->file.fd));
  return std::optional<KnowledgeCatalogFile>(KnowledgeCatalogFile{path.string(), item_id,
                                                                  std::move(fingerprint.content_hash),
                                                                  fingerprint.size_bytes, fingerprint.mtime_ms, role});
}

Result<std::vector<KnowledgeCatalogFile>> note_item_files(const KnowledgeCatalogSummary& item) {
  return folder_files(item, {{"meta.json", "meta"},
                             {"content.md", "content"},
                             {"content.html", "html"},
                             {"transcript.txt", "transcript"},
                             {"subtitle.txt", "subtitle"}});
}

Result<std::vector<KnowledgeCatalogFile>> video_item_files(const KnowledgeCatalogSummary& item) {
  return folder_files(item, {{"meta.json", "meta"},
                             {"thumbnail.jpg", "thumb"},
                             {"subtitle.txt", "subtitle"},
                             {"subtitle.srt", "subtitle"},
                             {"subtitle.vtt", "subtitle"}});
}

Result<std::vector<KnowledgeCatalogFile>> document_source_item_files(const KnowledgeCatalogSummary& item,
                                                                     bool folder_admitted) {
  std::vector<KnowledgeCatalogFile> files;
  const std::string root_text = item.root_path.value_or("");
  if (!root_text.empty() && folder_admitted) {
    const fs::path root(root_text);
    // A root that is one file is hashed beneath the folder it really lies
    // in, sample files beneath the root.
    const bool single = regular_file_at(root);
    std::error_code ec;
    const fs::path folder_path = single ? fs::weakly_canonical(root, ec).parent_path() : root;
    auto folder = open_folder(folder_path);  // none (no folder there): nothing is hashed
    if (folder.ok() && single) {
      ZARVO_TRY_ASSIGN(std::optional<KnowledgeCatalogFile> entry,
                       catalog_file_entry(item.item_id, *folder, root, "asset"));
      if (entry) files.push_back(std::move(*entry));
    } else if (folder.ok()) {
      const size_t count = std::min<size_t>(item.sample_files.size(), 6);
      for (size_t i = 0; i < count; ++i) {
        ZARVO_TRY_ASSIGN(std::optional<KnowledgeCatalogFile> entry,
                         catalog_file_entry(item.item_id, *folder, root / item.sample_files[i], "asset"));
        if (entry) files.push_back(std::move(*entry));
      }
    }
  }
  if (files.empty()) {
    files.push_back(
        KnowledgeCatalogFile{root_text.empty() ? item.item_id : root_text, item.item_id,
                             siphash_hex(root_text + ":" + std::to_string(item.file_count) + ":" + item.updated_at),
                             item.file_count, 0, "asset"});
  }
  return files;
}

void compute_catalog_item_hashes(std::vector<KnowledgeCatalogSummary>& items,
                                 const std::vector<KnowledgeCatalogFile>& files) {
  std::map<std::string_view, SipHash13> by_item;
  for (const KnowledgeCatalogFile& file : files) {
    SipHash13& hash = by_item.try_emplace(file.item_id).first->second;
    hash.write(file.role);
    hash.write(file.content_hash);
  }
  for (KnowledgeCatalogSummary& item : items) {
    auto found = by_item.find(item.item_id);
    item.item_hash = found != by_item.end() ? found->second.finish_hex() : siphash_hex(item.preview_text);
  }
}

std::optional<fs::path> local_visual_image_path(std::string_view text, const fs::path& workspace_root) {
  std::optional<fs::path> path = asset_url_to_local_path(text);
  if (!path || !regular_file_at(*path) || !is_visual_candidate_path(*path)) return std::nullopt;
  if (!lies_strictly_inside(*path, workspace_root)) return std::nullopt;
  return path;
}

std::vector<fs::path> note_visual_image_paths(const KnowledgeNoteRecord& note, const fs::path& workspace_root) {
  std::vector<fs::path> paths;
  auto add = [&](std::string_view text) {
    std::optional<fs::path> path = local_visual_image_path(text, workspace_root);
    if (path && std::find(paths.begin(), paths.end(), *path) == paths.end()) paths.push_back(std::move(*path));
  };
  for (const std::string& image : note.images) add(image);
  if (note.cover) add(*note.cover);
  return paths;
}

std::vector<fs::path> video_visual_image_paths(const YoutubeVideoRecord& video, const fs::path& workspace_root) {
  if (std::optional<fs::path> path = local_visual_image_path(video.thumbnail_url, workspace_root)) return {*path};
  if (!video.folder_path) return {};
  fs::path fallback = fs::path(*video.folder_path) / "thumbnail.jpg";
  if (!regular_file_at(fallback) || !lies_strictly_inside(fallback, workspace_root)) return {};
  return {fallback};
}

Status set_index_rebuild_progress(AppState& state, uint64_t done, uint64_t total) {
  if (total == 0) return {};
  const double progress =
      std::clamp(static_cast<double>(std::min(done, total)) / static_cast<double>(total) * 0.9 + 0.05, 0.05, 0.95);
  auto set = state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) { flags.rebuild_progress = progress; });
  if (!set.ok()) return std::move(set).take_error();
  return {};
}

Status refresh_knowledge_catalog(AppState& state) {
  // Held as the writes hold it: a link the person trusted there is followed,
  // one refused lists nothing.
  const HeldFolder knowledge_dir = app_folder_for_reads(state, "knowledge");
  std::vector<KnowledgeCatalogSummary> items;
  std::vector<KnowledgeCatalogFile> files;
  auto add = [&](KnowledgeCatalogSummary item, Result<std::vector<KnowledgeCatalogFile>> item_files) -> Status {
    if (!item_files.ok()) return std::move(item_files).take_error();
    for (KnowledgeCatalogFile& file : *item_files) files.push_back(std::move(file));
    items.push_back(std::move(item));
    return {};
  };
  for (KnowledgeNoteRecord& note : load_platform_note_records(knowledge_dir)) {
    KnowledgeCatalogSummary item = catalog_item_from_note(std::move(note));
    auto item_files = note_item_files(item);
    ZARVO_TRY_STATUS(add(std::move(item), std::move(item_files)));
  }
  for (YoutubeVideoRecord& video : load_youtube_video_records(knowledge_dir)) {
    KnowledgeCatalogSummary item = catalog_item_from_video(std::move(video));
    auto item_files = video_item_files(item);
    ZARVO_TRY_STATUS(add(std::move(item), std::move(item_files)));
  }
  const std::map<std::string, std::string> seals = load_document_source_seals(knowledge_dir);
  for (DocumentKnowledgeSourceRecord& source : load_document_source_records(knowledge_dir)) {
    const bool admitted = admitted_source_folder(state, source.id, source.root_path, seals).has_value();
    KnowledgeCatalogSummary item = catalog_item_from_document_source(std::move(source));
    auto item_files = document_source_item_files(item, admitted);
    ZARVO_TRY_STATUS(add(std::move(item), std::move(item_files)));
  }
  compute_catalog_item_hashes(items, files);
  ZARVO_TRY_STATUS(replace_knowledge_catalog(state, items, files));
  ZARVO_TRY_STATUS(mark_knowledge_indexed_now(state));
  emit_event("knowledge:catalog-updated", Json(now_millis_text()));
  return {};
}

}  // namespace zarvo
