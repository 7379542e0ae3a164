// The note import: duplicate search, folder, body files, media, author,
// meta.json, announcement and the automatic transcription of a video note.
#include "knowledge/knowledge_note_import.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "knowledge/knowledge_author_folder.h"
#include "knowledge/knowledge_entry_kinds.h"
#include "knowledge/knowledge_folder_guard.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "knowledge/knowledge_note_duplicates.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge/note_media.h"
#include "knowledge/note_transcription.h"
#include "workspace/knowledge_item_fields.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kXiaohongshuDomain = "xiaohongshu.com";


std::optional<std::string> entry_markdown_body(const KnowledgeEntryIngestRequest& request) {
  for (const auto* text : {&request.content.text, &request.content.description, &request.content.excerpt})
    if (auto body = trimmed_non_blank(*text)) return body;
  return std::nullopt;
}

std::optional<std::string> meta_transcription_status(const Json& meta) {
  if (!meta.is_object()) return std::nullopt;
  for (const char* key : {"transcriptionStatus", "transcription_status"}) {
    auto it = meta.find(key);
    if (it == meta.end()) continue;
    if (it->is_string()) return trimmed_non_blank(it->get<std::string>());
    return std::nullopt;
  }
  return std::nullopt;
}

// "knowledge-<seed as a file name>", with room left for the "-<n>" a clash
// adds, so the folder's name fits a Linux name.
std::string new_note_id(std::string_view seed) {
  constexpr std::string_view kPrefix = "knowledge-";
  constexpr size_t kClashSuffixRoom = 8;
  return std::string(kPrefix) + sanitize_file_name(seed, kPrefix.size() + kClashSuffixRoom);
}

// A new note's folder: the id's own, unless it holds another note's
// meta.json; then the first free "<id>-2", "<id>-3", … A folder without a
// readable meta.json (a failed import) is taken over.
std::string free_note_id(const HeldFolder& platform, const std::string& id) {
  for (int n = 1;; ++n) {
    std::string candidate = n == 1 ? id : id + "-" + std::to_string(n);
    std::optional<struct stat> there = platform.entry(candidate);
    if (!there) return candidate;
    if (S_ISDIR(there->st_mode) && !read_json_beneath(platform, fs::path(candidate) / "meta.json")) return candidate;
  }
}

Status write_body_file(const HeldFolder& note, const char* name, const std::optional<std::string>& text) {
  if (!text) return Status{};
  return note.write_file(name, *text, 0644, false);
}

// The note folder's own files: a link at one of their names is refused with
// the reason before anything is written.
Status refuse_links_in_note(const HeldFolder& note) {
  for (const char* name : {"meta.json", "content.md", "content.html", "transcript.md", "images"})
    if (std::optional<struct stat> there = note.entry(name); there && S_ISLNK(there->st_mode))
      return link_in_place_refusal(note.shown(name));
  return ok_status();
}

}  // namespace

std::optional<std::string> entry_source_url(const KnowledgeEntryIngestRequest& request) {
  if (auto link = trimmed_non_blank(request.source.source_link)) return link;
  return trimmed_non_blank(request.source.source_url);
}

std::string_view note_platform_folder(std::string_view kind) {
  if (kind == "wechat-article") return "wechat";
  if (kind == "zhihu-answer" || kind == "zhihu-article") return "zhihu";
  return "redbook";
}

std::string entry_title(const KnowledgeEntryIngestRequest& request, std::string_view kind) {
  if (!is_blank(request.content.title)) return trim_text(request.content.title);
  const auto& c = request.content;
  for (const auto* text : {&c.excerpt, &c.text, &c.description, &c.summary, &c.transcript})
    if (*text && !is_blank(**text)) return collapse_and_clip(trim_view(**text), 48);
  if (auto url = entry_source_url(request)) {
    if (auto path = source_url_path(*url)) {
      std::string_view p = *path;
      while (!p.empty() && p.back() == '/') p.remove_suffix(1);
      size_t slash = p.find_last_of('/');
      std::string_view segment = slash == std::string_view::npos ? p : p.substr(slash + 1);
      size_t dot = segment.rfind('.');
      if (dot != std::string_view::npos && dot > 0) segment = segment.substr(0, dot);
      std::string decoded = trim_text(percent_decode(segment));
      if (!decoded.empty()) return decoded;
      if (auto host = source_url_host(*url)) return *host;
    }
  }
  return kind == "text-note" ? "未命名文本摘录" : "未命名知识内容";
}

std::string entry_author_name(const KnowledgeEntryIngestRequest& request, std::string_view kind) {
  if (auto author = trimmed_non_blank(request.content.author)) return *author;
  if (kind == "text-note") return "文本摘录";
  if (entry_source_url(request)) return "原文链接";
  return "手动导入";
}

std::string note_type_for_kind(std::string_view kind) {
  return kind == "text-note" ? std::string("text") : std::string(kind);
}

std::string note_id_seed(const KnowledgeEntryIngestRequest& request) {
  const auto& s = request.source;
  const auto& c = request.content;
  for (const auto* text : {&s.external_id, &request.options.dedupe_key, &s.source_link, &s.source_url})
    if (auto seed = trimmed_non_blank(*text)) return *seed;
  if (!is_blank(c.title)) return trim_text(c.title);
  for (const auto* text : {&c.excerpt, &c.text})
    if (auto seed = trimmed_non_blank(*text)) return *seed;
  return "knowledge-" + now_millis_text();
}

std::vector<std::string> merge_entry_tags(const std::vector<std::string>& tags, std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& tag : tags)
    if (!is_blank(tag)) out.push_back(trim_text(tag));
  merge_hashtags_into_tags(out, text);
  return out;
}

bool should_auto_transcribe(const std::optional<std::string>& transcript,
                            const std::optional<std::string>& video_reference,
                            const std::optional<std::string>& recorded_transcript_file,
                            const std::optional<std::string>& recorded_status, bool has_events) {
  return !(transcript && !is_blank(*transcript)) && video_reference && !is_blank(*video_reference) && has_events &&
         !recorded_transcript_file && recorded_status != "processing";
}

namespace {

// A background transcription an import leaves to start once the folder's
// lock is let go.
struct PendingTranscription {
  std::string note_id;
  std::string title;
  std::string video_reference;
  fs::path note_dir;
};

// What one import's writes leave: its answer, the event that announces it
// (none: a duplicate answered, nothing written) and its transcription.
struct NoteWrites {
  Json answer;
  std::optional<KnowledgeEvent> event;
  std::optional<PendingTranscription> transcription;
};

// One import from the duplicate search to meta.json, under the folder's lock.
Result<NoteWrites> write_note(const KnowledgeEventContext* events, AppState& state, const fs::path& knowledge_dir,
                              const HeldFolder& knowledge, const KnowledgeEntryIngestRequest& request,
                              NoteKeyIndex* index) {
  std::string kind = normalize_entry_kind(request.kind);
  ZARVO_TRY_ASSIGN(auto duplicate, find_duplicate_note(state, knowledge, request, kind, index));
  if (duplicate && !request.options.allow_update) {
    return NoteWrites{Json{{"success", true},
                           {"kind", request.kind},
                           {"duplicate", true},
                           {"updated", false},
                           {"entryId", duplicate->id},
                           {"duplicateBy", duplicate->by}},
                      std::nullopt, std::nullopt};
  }

  std::string title = entry_title(request, kind);
  std::optional<std::string> source_url = entry_source_url(request);
  std::optional<std::string> source_domain = entry_source_domain(request.source);

  bool xhs_page = (kind == "xhs-note" || kind == "xhs-video") &&
                  ((source_domain && source_domain->find(kXiaohongshuDomain) != std::string::npos) ||
                   (source_url && source_url->find(std::string(kXiaohongshuDomain) + "/") != std::string::npos));
  bool no_pictures = !trimmed_non_blank(request.assets.cover_url) &&
                     std::all_of(request.assets.image_urls.begin(), request.assets.image_urls.end(),
                                 [](const std::string& s) { return is_blank(s); });
  bool no_video = kind == "xhs-video" && !trimmed_non_blank(request.assets.video_url);
  NoteMediaPlan plan = xhs_page && source_url && (no_pictures || no_video)
                           ? fetch_xiaohongshu_page_media(request.assets, *source_url)
                           : note_media_plan_from_assets(request.assets);

  // The platform's folder and the note's are made and opened beneath the
  // knowledge folder held: a link in place of either is refused with the
  // reason, never followed.
  const fs::path platform_dir = knowledge_dir / note_platform_folder(kind);
  ZARVO_TRY_ASSIGN(HeldFolder platform, knowledge.folder(note_platform_folder(kind), true));
  std::string note_id = duplicate ? duplicate->id : free_note_id(platform, new_note_id(note_id_seed(request)));
  // A name the system cannot hold is refused as what it is.
  if (note_id.size() > kMaxFileNameBytes) return Error{errno_error_text(ENAMETOOLONG)};
  if (note_id.empty() || note_id == "." || note_id == ".." || note_id.find('/') != std::string::npos)
    return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  const fs::path note_dir = platform_dir / note_id;
  ZARVO_TRY_ASSIGN(HeldFolder note, platform.folder(note_id, true));
  ZARVO_TRY_STATUS(refuse_links_in_note(note));

  std::optional<Json> previous = read_json_beneath(note, "meta.json");
  std::optional<std::string> recorded_file = previous ? meta_transcript_file(*previous) : std::nullopt;
  std::optional<std::string> recorded_status = previous ? meta_transcription_status(*previous) : std::nullopt;

  std::optional<std::string> transcript = trimmed_non_blank(request.content.transcript);
  std::optional<std::string> html = trimmed_non_blank(request.content.html);
  ZARVO_TRY_STATUS(write_body_file(note, "content.md", entry_markdown_body(request)));
  ZARVO_TRY_STATUS(write_body_file(note, "content.html", html));
  ZARVO_TRY_STATUS(write_body_file(note, "transcript.md", transcript));

  std::vector<std::string> tag_texts;
  for (const auto* text :
       {&request.content.text, &request.content.excerpt, &request.content.description, &request.content.transcript})
    if (*text) tag_texts.push_back(**text);
  std::vector<std::string> tags = merge_entry_tags(request.content.tags, join_texts(tag_texts, "\n"));

  std::vector<std::string> image_sources;
  std::vector<std::string> images;
  for (const std::string& source : plan.image_sources) {
    if (is_blank(source)) continue;
    image_sources.push_back(trim_text(source));
    ZARVO_TRY_ASSIGN(std::string saved,
                     save_note_media(note, "images", image_sources.back(),
                                     "image-" + std::to_string(image_sources.size()), NoteMediaKind::Image));
    images.push_back(std::move(saved));
  }
  std::optional<std::string> cover;
  if (auto cover_source = trimmed_non_blank(plan.cover_source)) {
    for (size_t i = 0; i < image_sources.size() && !cover; ++i)
      if (image_sources[i] == *cover_source) cover = images[i];
    if (!cover) {
      ZARVO_TRY_ASSIGN(std::string saved,
                       save_note_media(note, "images", *cover_source, "cover", NoteMediaKind::Image));
      cover = std::move(saved);
    }
  } else if (!images.empty()) {
    cover = images.front();
  }
  std::optional<std::string> video_source = trimmed_non_blank(plan.video_source);
  std::optional<std::string> video;
  if (video_source) {
    ZARVO_TRY_ASSIGN(std::string saved, save_note_media(note, "", *video_source, "video", NoteMediaKind::Video));
    video = std::move(saved);
  }
  std::optional<std::string> video_reference =
      video ? std::optional<std::string>{(note_dir / *video).string()} : video_source;

  bool auto_transcribe =
      should_auto_transcribe(transcript, video_reference, recorded_file, recorded_status, events != nullptr);
  std::optional<std::string> status = transcript || recorded_file ? std::optional<std::string>{"completed"}
                                      : auto_transcribe           ? std::optional<std::string>{"processing"}
                                                                  : recorded_status;
  std::string created_at = trimmed_non_blank(request.source.captured_at).value_or(now_millis_text());

  std::string author = entry_author_name(request, kind);
  ZARVO_TRY_ASSIGN(auto author_link,
                   record_knowledge_author(knowledge, request, kind, note_id, author, source_domain, created_at));

  const auto& stats = request.content.stats;
  Json meta{
      {"id", note_id},
      {"type", note_type_for_kind(kind)},
      {"captureKind", kind},
      {"metadata", request.content.metadata.value_or(Json(nullptr))},
      {"sourceDomain", text_or_null(source_domain)},
      {"sourceLink", text_or_null(source_url)},
      {"sourceUrl", text_or_null(source_url)},
      {"sourceAppId", text_or_null(trimmed_non_blank(request.source.app_id))},
      {"sourcePluginId", text_or_null(trimmed_non_blank(request.source.plugin_id))},
      {"externalId", text_or_null(trimmed_non_blank(request.source.external_id))},
      {"dedupeKey", text_or_null(trimmed_non_blank(request.options.dedupe_key))},
      {"title", title},
      {"author", author},
      {"authorId", author_link ? Json(author_link->id) : Json(nullptr)},
      {"authorUrl", author_link ? text_or_null(author_link->profile_url) : Json(nullptr)},
      {"authorAvatarUrl", author_link ? text_or_null(author_link->avatar_url) : Json(nullptr)},
      {"authorDescription", author_link ? text_or_null(author_link->description) : Json(nullptr)},
      {"excerpt", text_or_null(trimmed_non_blank(request.content.excerpt))},
      {"description", text_or_null(trimmed_non_blank(request.content.description))},
      {"siteName", text_or_null(trimmed_non_blank(request.content.site_name))},
      {"tags", tags},
      {"images", images},
      {"cover", text_or_null(cover)},
      {"videoUrl", text_or_null(video_source)},
      {"video", text_or_null(video)},
      {"htmlFile", html ? Json("content.html") : Json(nullptr)},
      {"transcriptFile", transcript ? Json("transcript.md") : text_or_null(recorded_file)},
      {"transcriptionStatus", text_or_null(status)},
      {"transcriptionError", nullptr},
      {"stats", Json{{"likes", stats && stats->likes ? *stats->likes : int64_t{0}},
                     {"collects", stats && stats->collects ? Json(*stats->collects) : Json(nullptr)}}},
      {"createdAt", created_at},
      {"updatedAt", now_millis_text()},
  };
  ZARVO_TRY_STATUS(note.write_file("meta.json", json_pretty_text(meta), 0644, false));
  if (index) note_meta_written(*index, note_platform_folder(kind), note_id, previous, meta);

  NoteWrites writes;
  writes.event = KnowledgeEvent{"knowledge:note-updated",
                                Json{{"noteId", note_id}, {"kind", kind}, {"hasTranscript", transcript.has_value()}}};
  if (auto_transcribe) writes.transcription = PendingTranscription{note_id, title, *video_reference, note_dir};
  writes.answer = Json{{"success", true},
                       {"kind", kind},
                       {"duplicate", duplicate.has_value()},
                       {"updated", duplicate.has_value()},
                       {"duplicateBy", duplicate ? Json(duplicate->by) : Json(nullptr)},
                       {"entryId", note_id},
                       {"authorId", author_link ? Json(author_link->id) : Json(nullptr)},
                       {"requestedActions", Json{{"summarize", request.options.summarize},
                                                 {"requestedTranscribe", request.options.transcribe},
                                                 {"transcribe", auto_transcribe},
                                                 {"autoTranscribe", auto_transcribe}}}};
  return writes;
}

void start_transcription(const KnowledgeEventContext* events, AppState& state,
                         const std::optional<PendingTranscription>& pending) {
  // Only an import with events leaves one.
  if (!pending || !events) return;
  start_background_transcription(*events, state, pending->note_id, pending->title, pending->video_reference,
                                 pending->note_dir);
}

}  // namespace

Result<Json> import_knowledge_note(const KnowledgeEventContext* events, AppState& state,
                                   const KnowledgeEntryIngestRequest& request) {
  ZARVO_TRY_STATUS(require_active_space(state, request.space_id));
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(fs::path knowledge_dir, workspace_knowledge_dir(state));
  ZARVO_TRY_ASSIGN(HeldFolder knowledge, held_workspace_folder(state, "knowledge"));
  // One import of this knowledge folder at a time, from the duplicate search
  // to the announcement.
  auto folder_lock = lock_knowledge_folder(knowledge_dir);
  ZARVO_TRY_ASSIGN(NoteWrites writes, write_note(events, state, knowledge_dir, knowledge, request, nullptr));
  if (!writes.event) return std::move(writes.answer);
  ZARVO_TRY_STATUS(announce_knowledge_change(events, state, writes.event));
  folder_lock.unlock();
  start_transcription(events, state, writes.transcription);
  return std::move(writes.answer);
}

std::vector<Result<Json>> import_knowledge_notes(const KnowledgeEventContext* events, AppState& state,
                                                 const std::vector<KnowledgeEntryIngestRequest>& requests) {
  std::vector<Result<Json>> answers;
  answers.reserve(requests.size());
  if (requests.empty()) return answers;
  Result<fs::path> knowledge_dir = workspace_knowledge_dir(state);
  Result<HeldFolder> knowledge = held_workspace_folder(state, "knowledge");
  std::unique_lock<std::mutex> folder_lock;
  if (knowledge_dir.ok()) folder_lock = lock_knowledge_folder(knowledge_dir.value());
  NoteKeyIndex index;
  std::vector<KnowledgeEvent> announced;
  std::vector<size_t> written;
  std::vector<std::optional<PendingTranscription>> transcriptions;
  bool reached_space = false;
  for (const KnowledgeEntryIngestRequest& request : requests) {
    if (auto space = require_active_space(state, request.space_id); !space.ok()) {
      answers.emplace_back(std::move(space).take_error());
      continue;
    }
    reached_space = true;
    if (!knowledge_dir.ok()) {
      answers.emplace_back(Error{knowledge_dir.error(), knowledge_dir.error_kind()});
      continue;
    }
    if (!knowledge.ok()) {
      answers.emplace_back(Error{knowledge.error(), knowledge.error_kind()});
      continue;
    }
    Result<NoteWrites> writes = write_note(events, state, knowledge_dir.value(), knowledge.value(), request, &index);
    if (!writes.ok()) {
      answers.emplace_back(std::move(writes).take_error());
      continue;
    }
    if (writes->event) {
      announced.push_back(std::move(*writes->event));
      written.push_back(answers.size());
      transcriptions.push_back(std::move(writes->transcription));
    }
    answers.emplace_back(std::move(writes->answer));
  }
  if (!announced.empty()) {
    if (Status told = announce_knowledge_changes(events, state, announced); !told.ok())
      for (size_t at : written) answers[at] = Error{told.error(), told.error_kind()};
  } else if (reached_space && !index.store_loaded) {
    // Nothing written: the store's lists are loaded as an import loads them.
    (void)reload_knowledge_records(state);
  }
  if (folder_lock.owns_lock()) folder_lock.unlock();
  for (const auto& pending : transcriptions) start_transcription(events, state, pending);
  return answers;
}

}  // namespace zarvo
