// The mixed import of picked documents and videos.
#include "knowledge/mixed_file_import.h"

#include "helpers/stored_path.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "file_refs/opened_files.h"
#include "helpers/file_hash.h"
#include "helpers/mime_type.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The file's own name trimmed, else "本地视频".
std::string video_title(const fs::path& path) {
  const std::string name = path.filename().string();
  if (!is_valid_utf8(name) || is_blank(name)) return "本地视频";
  return trim_text(name);
}

KnowledgeEntryIngestRequest video_entry_request(const fs::path& path, const std::string& digest) {
  const std::string path_text = resolve_stored_path(path.string()).string();
  KnowledgeEntryIngestRequest request;
  request.kind = "xhs-video";
  request.content.title = video_title(path);
  request.content.author = "手动导入";
  request.source.app_id = "manual-import";
  request.source.source_link = path_text;
  request.source.source_url = path_text;
  request.source.captured_at = now_millis_text();
  request.options.dedupe_key = "manual-video:" + digest;
  request.options.allow_update = true;
  request.options.summarize = false;
  request.options.transcribe = true;
  request.assets.video_url = path_text;
  return request;
}

}  // namespace

SplitFiles split_video_files(const std::vector<fs::path>& paths) {
  SplitFiles out;
  for (const fs::path& path : paths) {
    if (guess_mime_type(path).kind == "video") {
      out.videos.push_back(path);
    } else {
      out.others.push_back(path);
    }
  }
  return out;
}

Result<Json> import_mixed_files(const KnowledgeEventContext* events, AppState& state,
                                const std::vector<fs::path>& paths, const std::string& label) {
  const SplitFiles split = split_video_files(paths);
  Json documents = nullptr;
  if (!split.others.empty()) {
    ZARVO_TRY_ASSIGN(documents, import_files_as_document_source(events, state, split.others, label));
  }
  Json videos = Json::array();
  for (const fs::path& video : split.videos) {
    // The digest of the file the door opens (a link in the workspace on its
    // way refused), as the note's copy is made from the file it opens.
    ZARVO_TRY_ASSIGN(OpenedFile opened, open_caller_named_file(state, video));
    ZARVO_TRY_ASSIGN(std::string digest, sha256_descriptor_hex(opened.file.fd));
    ZARVO_TRY_ASSIGN(Json answer, ingest_knowledge_entry(events, state, video_entry_request(video, digest)));
    videos.push_back(std::move(answer));
  }
  return Json{{"success", true},
              {"kind", "mixed-file-import"},
              {"documents", std::move(documents)},
              {"importedVideos", videos.size()},
              {"videos", std::move(videos)}};
}

}  // namespace zarvo
