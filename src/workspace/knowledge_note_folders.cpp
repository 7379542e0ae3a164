// Reading the note folders of a knowledge folder back into note records.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <system_error>
#include <unordered_set>

#include "core/atomic_file.h"
#include "helpers/held_folder.h"
#include "helpers/folder_files.h"
#include "helpers/record_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "workspace/folder_fields.h"
#include "workspace/knowledge_folder_readers.h"
#include "workspace/knowledge_item_fields.h"
#include "workspace/note_folder_cache.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Body and transcript files larger than this are not read.
constexpr uint64_t kMaxNoteFileBytes = uint64_t{16} << 20;

// The video files a note folder may hold, in the order they are looked for.
constexpr std::array<const char*, 6> kVideoFileNames = {"video.mp4",  "video.mov", "video.m4v",
                                                        "video.webm", "video.mkv", "video.avi"};

// A regular file beneath the note's held folder as text, opened with no link
// on the way followed; none when it is anything else (a link, a pipe, a
// device), too large or unreadable, or when `inner` leads out of the folder.
std::optional<std::string> read_note_file(const HeldFolder& note, const fs::path& inner) {
  if (!is_beneath_path(inner)) return std::nullopt;
  auto text = note.read_file(inner, kMaxNoteFileBytes);
  if (!text.ok() || !*text) return std::nullopt;
  return utf8_lossy(**text);
}

std::optional<std::string> first_present_text(const Json& meta, FolderKeys keys) {
  const Json* value = first_present_member(meta, keys);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

// The first key whose value is a string decides: its trimmed text, none when
// blank (later keys are not consulted).
std::optional<std::string> first_string_field(const Json& meta, FolderKeys keys) {
  if (!meta.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    auto it = meta.find(key);
    if (it == meta.end() || !it->is_string()) continue;
    std::string text = trim_text(it->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::optional<int64_t> counted_integer(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(it->get<uint64_t>());
  return std::nullopt;
}

// A note kind filed under "redbook" that belongs to "zhihu" or "wechat".
std::optional<const char*> misfiled_target(const Json& meta) {
  auto kind = first_string_field(meta, {"captureKind", "capture_kind", "type"});
  if (!kind) return std::nullopt;
  if (*kind == "zhihu-answer" || *kind == "zhihu-article") return "zhihu";
  if (*kind == "wechat-article") return "wechat";
  return std::nullopt;
}

// The file URL of a plain file of the note's folder; none for a link there.
std::optional<std::string> local_file_url(const HeldFolder& note, const fs::path& inner) {
  if (!note.is_file(inner)) return std::nullopt;
  return path_to_file_url(note.shown(inner).string());
}

// What a note's record was read from besides "meta.json" and the folder's
// own entries: each media reference with what it resolved to, and the
// transcript file named by the meta.
struct NoteReadTrace {
  std::vector<std::pair<Json, std::optional<std::string>>> media;
  std::optional<fs::path> transcript_file;
};

// `root` is the workspace's folder: a medium the meta names is a place inside
// it (`resolve_media_reference`).
KnowledgeNoteRecord read_note(const fs::path& root, const HeldFolder& held, const Json& meta, NoteReadTrace& trace) {
  const fs::path& note_dir = held.path();
  auto resolve_media = [&](const Json* value) {
    std::optional<std::string> url = resolve_media_reference(root, note_dir, value);
    if (value) trace.media.emplace_back(*value, url);
    return url;
  };
  KnowledgeNoteRecord note;
  note.id = first_present_text(meta, {"id"}).value_or(entry_name_text(note_dir.filename()));
  if (auto content = first_present_text(meta, {"content"})) note.content = *content;
  else note.content = read_note_file(held, "content.md").value_or("");
  note.video_url = first_string_field(meta, {"videoUrl", "video_url", "sourceVideoUrl", "source_video_url"});
  // A video address spelled as a local path is a medium of the workspace too.
  if (note.video_url && is_record_path_spelling(*note.video_url)) {
    const Json spelled(*note.video_url);
    note.video_url = resolve_media(&spelled);
  }

  for (const char* key :
       {"video", "videoFile", "video_file", "videoPath", "video_path", "videoLocalPath", "video_local_path"}) {
    if (note.video) break;
    const Json* value = meta.is_object() && meta.contains(key) ? &meta.at(key) : nullptr;
    note.video = resolve_media(value);
  }
  for (const char* name : kVideoFileNames) {
    if (note.video) break;
    note.video = local_file_url(held, name);
  }
  if (!note.video) note.video = note.video_url;

  if (auto transcript = first_present_text(meta, {"transcript"}); transcript && !is_blank(*transcript)) {
    note.transcript = trim_text(*transcript);
  } else if (auto file = first_string_field(meta, {"transcriptFile", "transcript_file"})) {
    // The transcript file must be one of the note's own: a place outside
    // its folder would put any readable file of the user into the store.
    if (Result<fs::path> inner = record_path_inside(note_dir, *file); inner.ok()) {
      trace.transcript_file = note_dir / *inner;
      auto text = read_note_file(held, *inner);
      if (text && !is_blank(*text)) note.transcript = *text;
    }
  }

  if (meta.is_object() && meta.contains("images") && meta.at("images").is_array())
    for (const Json& image : meta.at("images"))
      if (auto url = resolve_media(&image)) note.images.push_back(*url);

  const Json* cover = meta.is_object() && meta.contains("cover") ? &meta.at("cover") : nullptr;
  note.cover = resolve_media(cover);
  if (!note.cover) note.cover = local_file_url(held, fs::path("images") / "cover.jpg");
  if (!note.cover && !note.images.empty()) note.cover = note.images.front();

  std::vector<std::string> tags = folder_text_list(meta, {"tags"});
  merge_hashtags_into_tags(tags, note.content);
  if (!tags.empty()) note.tags = std::move(tags);

  note.type = first_present_text(meta, {"type"});
  note.capture_kind = first_present_text(meta, {"captureKind", "capture_kind"});
  if (!note.capture_kind) {
    if (note.type == "link-article") note.capture_kind = "link-article";
    else if (note.video || note.video_url) note.capture_kind = "xhs-video";
    else if (!note.images.empty()) note.capture_kind = "xhs-image";
  }

  note.source_link =
      first_present_text(meta, {"sourceLink", "source_link", "sourceUrl", "source_url", "source", "url"});
  note.source_url = first_present_text(meta, {"sourceUrl", "source_url", "sourceLink", "source_link", "source", "url"});
  note.source_domain = first_present_text(meta, {"sourceDomain", "source_domain"});
  if (!note.source_domain) {
    if (note.source_link) note.source_domain = url_host_lowercase(*note.source_link);
  }
  note.title = first_present_text(meta, {"title"}).value_or(note.id);
  note.author = first_present_text(meta, {"author"}).value_or("原文链接");
  note.author_id = first_present_text(meta, {"authorId", "author_id"});
  note.author_url = first_present_text(meta, {"authorUrl", "author_url", "authorProfileUrl", "author_profile_url"});
  note.author_avatar_url = first_present_text(meta, {"authorAvatarUrl", "author_avatar_url"});
  note.author_description = first_present_text(meta, {"authorDescription", "author_description"});
  note.excerpt = first_present_text(meta, {"excerpt"});
  note.site_name = first_present_text(meta, {"siteName", "site_name"});
  if (meta.is_object() && meta.contains("metadata")) note.metadata = meta.at("metadata");

  fs::path html = note_dir / "content.html";
  if (held.is_file("content.html")) {
    note.html_file = html.string();
    note.html_file_url = path_to_file_url(html.string());
  }
  note.transcription_status = first_present_text(meta, {"transcriptionStatus", "transcription_status"});
  if (!note.transcription_status && note.transcript) note.transcription_status = "completed";
  const Json& stats = folder_object(meta, "stats");
  note.stats.likes = counted_integer(meta, "likes").value_or(counted_integer(stats, "likes").value_or(0));
  note.stats.collects = counted_integer(meta, "collects");
  if (!note.stats.collects) note.stats.collects = counted_integer(stats, "collects");
  note.created_at = first_present_text(meta, {"createdAt", "created_at"}).value_or("0");
  note.folder_path = note_dir.string();
  return note;
}


int64_t realtime_now_ns() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The note folders of one read of a knowledge folder: a folder whose stamps
// and media answers are as kept is not parsed again; the others are parsed
// and kept when they have settled.
class NoteFolderReads {
 public:
  explicit NoteFolderReads(fs::path knowledge_dir)
      : knowledge_dir_(std::move(knowledge_dir)),
        root_(knowledge_dir_.parent_path()),
        kept_(kept_note_folders(knowledge_dir_)),
        settled_before_ns_(realtime_now_ns() - note_folder_settle_time().count()) {}

  // The note folder `dir`, held as `note` (beneath the knowledge folder).
  const CachedNoteFolder& folder(const fs::path& dir, const HeldFolder& note) {
    std::string key = dir.string();
    if (auto seen = seen_.find(key); seen != seen_.end()) return *seen->second.first;
    if (auto kept = kept_->find(key); kept != kept_->end() && still_holds(*kept->second, note))
      return *seen_.emplace(key, std::pair{kept->second, true}).first->second.first;
    auto read = read_folder(dir, note);
    bool settled = !moved_here_.contains(key) && has_settled(*read);
    return *seen_.emplace(key, std::pair{std::move(read), settled}).first->second.first;
  }

  // A folder that moved away is not kept under its old name, nor under its
  // new one: it changed during this read, which its stamps cannot show when
  // the move falls within the clock tick the read began in.
  void moved(const fs::path& from, const fs::path& to) {
    seen_.erase(from.string());
    moved_here_.insert(to.string());
  }

  // Keeps the settled folders of this read, and only those.
  void keep() {
    NoteFolderEntries entries;
    for (auto& [key, value] : seen_)
      if (value.second) entries.emplace(key, value.first);
    keep_note_folders(knowledge_dir_, std::move(entries));
  }

 private:
  // Stamps are taken beneath the note's folder held, never by a walk from
  // the root.
  static void keep_stamp_if_present(CachedNoteFolder& read, const HeldFolder& note, const fs::path& path) {
    if (FileStamp stamp = take_file_stamp_beneath(note, read.dir, path); stamp.present)
      read.stamps.emplace_back(path, stamp);
  }

  bool still_holds(const CachedNoteFolder& cached, const HeldFolder& note) const {
    for (const auto& [path, stamp] : cached.stamps)
      if (take_file_stamp_beneath(note, cached.dir, path) != stamp) return false;
    for (const auto& [value, url] : cached.media)
      if (resolve_media_reference(root_, cached.dir, &value) != url) return false;
    return true;
  }

  std::shared_ptr<const CachedNoteFolder> read_folder(const fs::path& dir, const HeldFolder& note) const {
    auto read = std::make_shared<CachedNoteFolder>();
    read->dir = dir;
    // Stamped before anything is read, so a change during the read shows.
    for (const fs::path& path : {dir, dir / "meta.json", dir / "content.md", dir / "images"})
      read->stamps.emplace_back(path, take_file_stamp_beneath(note, dir, path));
    // The files whose presence alone the record shows: one that appears or
    // goes changes its folder, but a link among them can lose its target.
    for (const char* name : kVideoFileNames) keep_stamp_if_present(*read, note, dir / name);
    keep_stamp_if_present(*read, note, dir / "content.html");
    keep_stamp_if_present(*read, note, dir / "images" / "cover.jpg");
    count_note_folder_parsed();
    auto meta = read_json_beneath(note, "meta.json", kMaxNoteFileBytes);
    if (!meta) return read;
    if (auto target = misfiled_target(*meta)) read->misfiled_platform = *target;
    NoteReadTrace trace;
    read->note = read_note(root_, note, *meta, trace);
    read->media = std::move(trace.media);
    if (trace.transcript_file)
      read->stamps.emplace_back(*trace.transcript_file, take_file_stamp_beneath(note, dir, *trace.transcript_file));
    return read;
  }

  bool has_settled(const CachedNoteFolder& read) const {
    for (const auto& [path, stamp] : read.stamps)
      if (stamp.present && (stamp.mtime_ns >= settled_before_ns_ || stamp.ctime_ns >= settled_before_ns_)) return false;
    return true;
  }

  fs::path knowledge_dir_;
  // The workspace's folder, around the knowledge folder.
  fs::path root_;
  std::shared_ptr<const NoteFolderEntries> kept_;
  int64_t settled_before_ns_;
  // Each folder met in this read, and whether it may be kept.
  std::unordered_map<std::string, std::pair<std::shared_ptr<const CachedNoteFolder>, bool>> seen_;
  // The folders this read moved into place.
  std::unordered_set<std::string> moved_here_;
};

// Moved beneath the knowledge folder opened with no link on any part of its
// path, by renameat2 between its folders: a link in place of the knowledge
// folder, of a platform's folder or of a note's folder is passed by, never
// moved, made through or followed.
void move_misfiled_folders(const HeldFolder& knowledge, NoteFolderReads& reads) {
  const fs::path& knowledge_dir = knowledge.path();
  Result<std::vector<FolderEntry>> entries = knowledge.entries("redbook");
  if (!entries.ok()) return;
  for (const FolderEntry& entry : *entries) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    const fs::path from = fs::path("redbook") / entry.name;
    const std::optional<std::string>& target =
        reads.folder(knowledge_dir / from, held_subfolder(knowledge, from)).misfiled_platform;
    if (!target) continue;
    const fs::path to = fs::path(*target) / entry.name;
    if (knowledge.entry(to)) continue;
    if (!knowledge.make_folders(*target).ok()) continue;
    if (knowledge.rename(from, to).ok()) reads.moved(knowledge_dir / from, knowledge_dir / to);
  }
}

}  // namespace

std::vector<KnowledgeNoteRecord> load_platform_note_records(const fs::path& knowledge_dir) {
  return load_platform_note_records(hold_folder_for_reads(knowledge_dir));
}

std::vector<KnowledgeNoteRecord> load_platform_note_records(const HeldFolder& knowledge) {
  if (!knowledge.held()) return {};
  const fs::path& knowledge_dir = knowledge.path();
  NoteFolderReads reads(knowledge_dir);
  move_misfiled_folders(knowledge, reads);
  std::vector<KnowledgeNoteRecord> notes;
  for (const char* platform : kNotePlatformFolders) {
    const HeldFolder platform_dir = held_subfolder(knowledge, platform);
    // A note's folder that is a link, wherever it leads, is no note of the
    // space: it is not read, and so no later act on the note reaches it.
    for (const FolderEntry& entry : held_plain_entries(platform_dir)) {
      if (!S_ISDIR(entry.info.st_mode)) continue;
      const CachedNoteFolder& folder =
          reads.folder(platform_dir.shown(entry.name), held_subfolder(platform_dir, entry.name));
      if (folder.note) notes.push_back(*folder.note);
    }
  }
  reads.keep();
  sort_by_text_descending(notes, &KnowledgeNoteRecord::created_at);
  return notes;
}

}  // namespace zarvo
