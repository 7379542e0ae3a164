// The note transcription: background runs, the synchronous path, storing a
// transcript and resuming interrupted runs.
#include "knowledge/note_transcription.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <mutex>
#include <set>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/runtime.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/path_containment.h"
#include "helpers/record_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "file_refs/asset_url.h"
#include "file_refs/opened_files.h"
#include "http_utils/checked_download.h"
#include "http_utils/http_exchange.h"
#include "knowledge/creator_account_hooks.h"
#include "knowledge/held_knowledge_paths.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "knowledge/knowledge_refresh.h"
#include "logging/host_log.h"
#include "media_providers/transcription_client.h"
#include "subjects/knowledge_note_store.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoteMissing = "笔记不存在";

std::mutex& timing_mutex() {
  static std::mutex m;
  return m;
}
NoteTranscriptionTiming& timing_value() {
  static NoteTranscriptionTiming timing;
  return timing;
}
NoteTranscriptionTiming current_timing() {
  std::lock_guard lock(timing_mutex());
  return timing_value();
}

std::mutex& active_mutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& active_ids() {
  static std::set<std::string> ids;
  return ids;
}

constexpr std::array<std::string_view, 6> kAudioExtensions = {"mp3", "wav", "m4a", "aac", "ogg", "flac"};
constexpr std::array<std::string_view, 14> kVideoExtensions = {"mp4", "mov",  "m4v", "webm", "mkv", "avi",  "flv",
                                                               "wmv", "mpeg", "mpg", "3gp",  "ts",  "opus", "amr"};

bool is_audio_extension(std::string_view ext) {
  return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), ext) != kAudioExtensions.end();
}
bool is_media_extension(std::string_view ext) {
  return is_audio_extension(ext) ||
         std::find(kVideoExtensions.begin(), kVideoExtensions.end(), ext) != kVideoExtensions.end();
}

std::string lower_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  while (!ext.empty() && ext.front() == '.') ext.erase(ext.begin());
  return text_ascii_lower(ext);
}

// A local source counts only as a regular file whose name carries an audio
// or video extension: a note naming a key file must not get it uploaded. The
// source is a path the note's record holds, which the agent's commands can
// write, so it is a place inside the workspace (`record_path_inside`) opened
// beneath the held root with no link on its way: a link there (to a medium
// of the person's, say) is no medium of the note, and a place outside is
// refused with its reason whether or not anything stands there. A medium the
// person imported from elsewhere is the note's own copy in its folder. The
// file is answered opened: what is uploaded is what was judged, whatever is
// put at its name meanwhile.
Result<std::optional<OpenedFile>> local_media_file(AppState& state, const std::string& source) {
  if (!is_record_path_spelling(source)) return std::optional<OpenedFile>{};
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  ZARVO_TRY_ASSIGN(const fs::path inner, record_path_inside(root.path(), source));
  if (!is_media_extension(lower_extension(inner))) return std::optional<OpenedFile>{};
  Result<OwnedFd> file = root.open_file(inner, O_RDONLY | O_NONBLOCK);
  struct stat there {};
  if (!file.ok() || ::fstat(file->fd, &there) != 0 || !S_ISREG(there.st_mode)) return std::optional<OpenedFile>{};
  return std::optional<OpenedFile>{OpenedFile{std::move(file).value(), root.shown(inner),
                                              static_cast<uint64_t>(there.st_size), there.st_dev, there.st_ino}};
}

bool is_web_address(const std::string& source) {
  std::string lower = text_ascii_lower(source);
  return starts_with(lower, "http://") || starts_with(lower, "https://");
}

// A link in place of `inner` is refused with the reason.
Status refuse_link_at(const HeldFolder& knowledge, const fs::path& inner) {
  if (std::optional<struct stat> there = knowledge.entry(inner); there && S_ISLNK(there->st_mode))
    return link_in_place_refusal(knowledge.shown(inner));
  return ok_status();
}

Result<Json> read_meta_object(const HeldFolder& knowledge, const fs::path& note) {
  Json meta = read_json_beneath(knowledge, note / "meta.json").value_or(Json::object());
  if (!meta.is_object()) meta = Json::object();
  return meta;
}

Status require_existing_folder(const HeldFolder& knowledge, const fs::path& note) {
  ZARVO_TRY_STATUS(refuse_link_at(knowledge, note));
  if (!knowledge.is_folder(note)) return Error{kNoteMissing};
  return Status{};
}

// `text` written to the note folder's file `name`, a link there refused.
Status write_note_file(const HeldFolder& knowledge, const fs::path& note, const char* name, std::string_view text) {
  ZARVO_TRY_STATUS(refuse_link_at(knowledge, note / name));
  return knowledge.write_file(note / name, text, 0644, false);
}

Status announce_transcription_state(const KnowledgeEventContext& events, AppState& state, const std::string& note_id,
                                    const std::string& status, bool has_transcript,
                                    const std::optional<std::string>& error) {
  Json payload{{"noteId", note_id},
               {"hasTranscript", has_transcript},
               {"transcriptionStatus", status},
               {"transcriptionError", error ? Json(*error) : Json(nullptr)}};
  return announce_knowledge_change(&events, state, KnowledgeEvent{"knowledge:note-updated", payload});
}

void run_background_transcription(const KnowledgeEventContext& events, AppState& state, const std::string& note_id,
                                  const std::string& title, const std::string& source, const HeldFolder& knowledge,
                                  const fs::path& note_dir) {
  log_debug(state,
            "[Zarvo note] background transcription start: noteId=" + note_id + " title=" + title + " source=" + source);
  std::optional<std::string> previous_error;
  std::string final_message;
  int attempt = 1;
  for (;; ++attempt) {
    Status written = write_transcription_attempt_state(knowledge, note_dir, "processing", attempt, previous_error);
    if (written.ok()) written = announce_transcription_state(events, state, note_id, "processing", false, std::nullopt);
    if (!written.ok())
      log_debug(state, "[Zarvo note] failed to write processing state: noteId=" + note_id +
                           " attempt=" + std::to_string(attempt) + " error=" + written.error());

    std::string error;
    auto text = transcribe_media_source(state, note_id, source);
    if (text.ok()) {
      auto stored = transcribe_knowledge_note(&events, state, note_id, text.value());
      if (!stored.ok()) {
        error = stored.error();
      } else if (stored.value().value("success", false) != true) {
        // The note went away meanwhile: nothing to store it on.
        error = stored.value().value("error", std::string(kNoteMissing));
      } else {
        Status result =
            write_transcription_result_state(knowledge, note_dir, "completed", "transcript.md", std::nullopt);
        if (result.ok()) {
          log_debug(state, "[Zarvo note] background transcription completed: noteId=" + note_id +
                               " attempt=" + std::to_string(attempt));
          return;
        }
        error = result.error();
      }
    } else {
      error = text.error();
    }
    log_debug(state, "[Zarvo note] background transcription attempt failed: noteId=" + note_id +
                         " attempt=" + std::to_string(attempt) + "/" + std::to_string(kNoteTranscriptionMaxAttempts) +
                         " error=" + error);
    // The program ends: the note stays "processing" and goes on at the next
    // start.
    if (file_uploads_stopped()) {
      log_debug(state, "[Zarvo note] background transcription stopped at exit: noteId=" + note_id);
      return;
    }
    bool retryable = is_retryable_note_transcription_error(error);
    if (attempt < kNoteTranscriptionMaxAttempts && retryable) {
      previous_error = error;
      NoteTranscriptionTiming timing = current_timing();
      if (pause_unless_uploads_stop(attempt == 1 ? timing.after_first_attempt : timing.after_second_attempt)) {
        log_debug(state, "[Zarvo note] background transcription stopped at exit: noteId=" + note_id);
        return;
      }
      continue;
    }
    final_message = attempt < kNoteTranscriptionMaxAttempts || !retryable
                        ? error
                        : "自动转录连续 " + std::to_string(kNoteTranscriptionMaxAttempts) + " 次失败：" + error;
    break;
  }
  (void)write_transcription_attempt_state(knowledge, note_dir, "failed", attempt, final_message);
  Json meta = read_json_beneath(knowledge, note_dir / "meta.json").value_or(Json{{"id", note_id}});
  sync_note_to_creator_accounts(state, note_id, meta, std::nullopt, final_message);
  (void)announce_transcription_state(events, state, note_id, "failed", false, final_message);
  log_debug(state, "[Zarvo note] background transcription failed: noteId=" + note_id +
                       " attempts=" + std::to_string(attempt) + " error=" + final_message);
}

Status write_meta(const HeldFolder& knowledge, const fs::path& note, const Json& meta) {
  ZARVO_TRY_STATUS(require_existing_folder(knowledge, note));
  return write_note_file(knowledge, note, "meta.json", json_pretty_text(meta));
}

}  // namespace

void set_note_transcription_timing(const NoteTranscriptionTiming& timing) {
  std::lock_guard lock(timing_mutex());
  timing_value() = timing;
}

bool is_retryable_note_transcription_error(std::string_view error) {
  std::string lower = text_ascii_lower(trim_view(error));
  if (lower.empty()) return false;
  for (std::string_view marker : {"未配置音频转写接口", "缺少可转录的视频来源", "未找到可用的视频源",
                                  "source file not found", "media.transcribe source file not found", "笔记不存在"})
    if (lower.find(marker) != std::string::npos) return false;
  return true;
}

Status write_transcription_attempt_state(const HeldFolder& knowledge, const fs::path& note, const std::string& status,
                                         int attempt, const std::optional<std::string>& error) {
  ZARVO_TRY_ASSIGN(Json meta, read_meta_object(knowledge, note));
  meta["transcriptionStatus"] = status;
  meta["transcriptionAttempt"] = attempt;
  meta["transcriptionMaxAttempts"] = kNoteTranscriptionMaxAttempts;
  meta["lastTranscriptionAttemptAt"] = now_millis_text();
  meta["transcriptionError"] = error ? Json(*error) : Json(nullptr);
  if (status == "processing") meta["transcriptionRetryable"] = true;
  if (status == "failed") meta["transcriptionRetryable"] = false;
  return write_meta(knowledge, note, meta);
}

Status write_transcription_result_state(const HeldFolder& knowledge, const fs::path& note, const std::string& status,
                                        const std::optional<std::string>& transcript_file,
                                        const std::optional<std::string>& error) {
  ZARVO_TRY_ASSIGN(Json meta, read_meta_object(knowledge, note));
  Json remembered = meta.contains("transcriptFile") ? meta["transcriptFile"] : Json(nullptr);
  meta["transcriptionStatus"] = status;
  meta["transcriptFile"] = transcript_file ? Json(*transcript_file) : remembered;
  meta["transcriptionError"] = error ? Json(*error) : Json(nullptr);
  return write_meta(knowledge, note, meta);
}

void start_background_transcription(const KnowledgeEventContext& events, AppState& state, const std::string& note_id,
                                    const std::string& title, const std::string& source, const fs::path& note_dir) {
  // The knowledge folder as it is held now, and the note's folder beneath it.
  Result<HeldFolder> knowledge = held_workspace_folder(state, "knowledge");
  Result<fs::path> note = knowledge.ok() ? recorded_path_beneath(*knowledge, note_dir) : Result<fs::path>(Error{""});
  if (!knowledge.ok() || !note.ok()) {
    log_debug(state, "[Zarvo note] background transcription not started: noteId=" + note_id +
                         " error=" + (knowledge.ok() ? note.error() : knowledge.error()));
    return;
  }
  {
    std::lock_guard lock(active_mutex());
    if (!active_ids().insert(note_id).second) {
      log_debug(state, "[Zarvo note] background transcription already active: noteId=" + note_id);
      return;
    }
  }
  // The context is copied: the task outlives the call that started it.
  spawn_blocking_in(state.detached_work, [events, &state, note_id, title, source, held = *knowledge, inner = *note] {
    (void)run_guarded([&]() -> Status {
      run_background_transcription(events, state, note_id, title, source, held, inner);
      return Status{};
    });
    std::lock_guard lock(active_mutex());
    active_ids().erase(note_id);
  });
}

bool note_transcription_active(const std::string& note_id) {
  std::lock_guard lock(active_mutex());
  return active_ids().count(note_id) > 0;
}

Result<std::string> transcribe_media_source(AppState& state, const std::string& note_id, const std::string& source) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  auto service = resolve_transcription_settings(settings);
  if (!service) return Error{"未配置音频转写接口，请先在设置中填写 transcription endpoint/model"};
  std::string trimmed = trim_text(source);
  if (trimmed.empty()) return Error{"缺少可转录的视频来源"};
  std::string ext = media_extension_from_source(trimmed).value_or("bin");
  std::string mime = is_audio_extension(ext) ? "audio/*" : "video/*";

  ZARVO_TRY_ASSIGN(fs::path data_dir, app_data_dir(state));
  fs::path tmp = data_dir / "tmp";
  ZARVO_TRY_STATUS(ensure_dir(tmp));

  std::optional<fs::path> downloaded;
  Result<std::optional<OpenedFile>> local = local_media_file(state, trimmed);
  if (!local.ok()) return Error{"未找到可用的视频源：" + local.error()};
  std::optional<OpenedFile> medium = std::move(local).value();
  if (!medium && is_web_address(trimmed)) {
    fs::path file = tmp / ("knowledge-" + path_to_slug(note_id) + "-media." + ext);
    Status fetched = checked_download(trimmed, file, kNoteMediaDownloadMaxBytes, kNoteMediaDownloadTimeLimit);
    // A refused address is no source a retry could reach.
    if (!fetched.ok() && fetched.error_kind() == ErrorKind::Refused)
      return Error{"未找到可用的视频源：" + fetched.error()};
    ZARVO_TRY_STATUS(fetched);
    downloaded = file;
    ZARVO_TRY_ASSIGN(OpenedFile fetched_file, open_regular_file(file));
    medium = std::move(fetched_file);
  } else if (!medium) {
    return Error{"未找到可用的视频源: source file not found"};
  }

  TranscriptionRequest request;
  request.service = *service;
  request.audio_fd = medium->file.fd;
  request.file_name = medium->real_path.filename().string();
  request.mime_type = mime;
  NoteTranscriptionTiming timing = current_timing();
  request.first_pause = timing.client_first_pause;
  request.second_pause = timing.client_second_pause;
  auto text = request_transcription(request);
  if (!text.ok()) return Error{text.error()};
  if (downloaded) {
    std::error_code ec;
    fs::remove(*downloaded, ec);
  }
  return text.value();
}

Result<std::optional<KnowledgeNoteRecord>> find_knowledge_note(const AppState& state, const std::string& note_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<KnowledgeNoteRecord> {
    for (const KnowledgeNoteRecord& note : store_list<KnowledgeNoteRecord>(store))
      if (note.id == note_id) return note;
    return std::nullopt;
  });
}

namespace {

// The answer for a note the records do not hold: a link in its place is
// refused with its reason (its folder was never read), else it is missing.
Result<Json> missing_note_answer(AppState& state, const std::string& note_id) {
  ZARVO_TRY_ASSIGN(HeldFolder knowledge, held_workspace_folder(state, "knowledge"));
  ZARVO_TRY_STATUS(refuse_linked_note_place(knowledge, note_id));
  return Json{{"success", false}, {"error", kNoteMissing}};
}

}  // namespace

Result<Json> transcribe_knowledge_note(const KnowledgeEventContext* events, AppState& state, const std::string& note_id,
                                       const std::string& transcript) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto note, find_knowledge_note(state, note_id));
  if (!note) return missing_note_answer(state, note_id);
  Json completed{{"noteId", note_id}, {"hasTranscript", true}, {"transcriptionStatus", "completed"}};
  if (note->folder_path) {
    ZARVO_TRY_ASSIGN(HeldFolder knowledge, held_workspace_folder(state, "knowledge"));
    ZARVO_TRY_ASSIGN(const fs::path folder, recorded_path_beneath(knowledge, fs::path(*note->folder_path)));
    // A folder removed meanwhile is not made again.
    ZARVO_TRY_STATUS(refuse_link_at(knowledge, folder));
    if (!knowledge.is_folder(folder)) return Json{{"success", false}, {"error", kNoteMissing}};
    ZARVO_TRY_STATUS(refuse_link_at(knowledge, folder / "meta.json"));
    ZARVO_TRY_STATUS(write_note_file(knowledge, folder, "transcript.md", transcript));
    Json meta = read_json_beneath(knowledge, folder / "meta.json").value_or(Json::object());
    if (meta.is_object()) {
      meta["transcriptFile"] = "transcript.md";
      meta["transcriptionStatus"] = "completed";
    }
    ZARVO_TRY_STATUS(write_note_file(knowledge, folder, "meta.json", json_pretty_text(meta)));
    ZARVO_TRY_STATUS(announce_knowledge_change(events, state, KnowledgeEvent{"knowledge:note-updated", completed}));
    sync_note_to_creator_accounts(state, note_id, meta, transcript, std::nullopt);
    return Json{{"success", true}, {"transcript", transcript}};
  }
  bool ok = edit_store(state, [&](AppStore& store) {
    for (KnowledgeNoteRecord& stored : store_list<KnowledgeNoteRecord>(store)) {
      if (stored.id != note_id) continue;
      stored.transcript = transcript;
      stored.transcription_status = "completed";
      return true;
    }
    return false;
  });
  if (!ok) return Error{kStoreLockBroken};
  if (events) {
    events->emit("knowledge:note-updated", completed);
    events->emit("knowledge:changed", Json{{"at", now_millis_text()}});
  }
  sync_note_to_creator_accounts(state, note_id, Json{{"id", note_id}}, transcript, std::nullopt);
  return Json{{"success", true}, {"transcript", transcript}, {"legacyFallback", true}};
}

Result<Json> resume_pending_transcriptions(const KnowledgeEventContext& events, AppState& state,
                                           const std::string& reason) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto candidates, list_pending_transcription_candidates(state));
  // Each note's "meta.json" is read beneath the held knowledge folder: a link
  // in place of the note's folder or of its file reads as no meta at all.
  const Result<HeldFolder> knowledge = held_workspace_folder(state, "knowledge");
  int64_t scheduled = 0;
  for (const TranscriptionCandidate& candidate : candidates) {
    fs::path folder(candidate.folder_path);
    const Result<fs::path> inner =
        knowledge.ok() ? recorded_path_beneath(*knowledge, folder) : Result<fs::path>(Error{knowledge.error()});
    Json meta = (inner.ok() ? read_json_beneath(*knowledge, *inner / "meta.json", kMaxSpaceCatalogBytes) : std::nullopt)
                    .value_or(Json::object());
    if (meta_transcript_file(meta)) continue;
    std::string status;
    const Json* recorded = nullptr;
    for (const char* key : {"transcriptionStatus", "transcription_status"})
      if (!recorded && meta.is_object() && meta.contains(key)) recorded = &meta.at(key);
    if (recorded && recorded->is_string() && !is_blank(recorded->get_ref<const std::string&>()))
      status = trim_text(recorded->get_ref<const std::string&>());
    else if (candidate.transcription_status) status = *candidate.transcription_status;
    bool retryable = status == "processing";
    if (meta.is_object() && meta.contains("transcriptionRetryable") && meta.at("transcriptionRetryable").is_boolean())
      retryable = meta.at("transcriptionRetryable").get<bool>();
    int64_t attempt = 0;
    if (meta.is_object() && meta.contains("transcriptionAttempt") &&
        meta.at("transcriptionAttempt").is_number_integer() && meta.at("transcriptionAttempt").get<int64_t>() >= 0)
      attempt = meta.at("transcriptionAttempt").get<int64_t>();
    bool resume = (status == "processing" && attempt <= 2) || (status == "failed" && retryable && attempt < 3);
    if (!resume) continue;
    log_debug(state, "[Zarvo note] resume pending transcription: noteId=" + candidate.note_id + " reason=" + reason +
                         " status=" + status + " attempt=" + std::to_string(attempt));
    start_background_transcription(events, state, candidate.note_id, candidate.title, candidate.source, folder);
    ++scheduled;
  }
  return Json{{"success", true}, {"scheduled", scheduled}};
}

Result<Json> transcribe_note_now(const KnowledgeEventContext& events, AppState& state, const std::string& note_id) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto note, find_knowledge_note(state, note_id));
  if (!note) return missing_note_answer(state, note_id);
  const std::optional<std::string>& source = note->video ? note->video : note->video_url;
  if (!source || is_blank(*source)) return Json{{"success", false}, {"error", "这条知识库记录没有可转录的视频来源"}};
  ZARVO_TRY_ASSIGN(std::string text, transcribe_media_source(state, note_id, *source));
  return transcribe_knowledge_note(&events, state, note_id, text);
}

}  // namespace zarvo
