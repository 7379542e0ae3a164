// Video thumbnails: a cache keyed by the video's path, size and time stamp.
#include "media/video_thumbnail.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>
#include <vector>

#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "file_refs/opened_files.h"
#include "helpers/content_tools.h"
#include "helpers/held_output_file.h"
#include "helpers/stored_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_paths.h"
#include "helpers/mime_type.h"
#include "helpers/siphash13.h"
#include "logging/host_log.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

void to_stderr(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

void log_line(const AppState& state, const std::string& line) {
  to_stderr(line);
  log_debug(state, line);
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string video_thumbnail_file_name(const fs::path& video, const struct stat* info) {
  SipHash13 hash;
  hash.write(video.native());
  hash.write(std::string_view("\xFF", 1));
  if (info) {
    hash.write_u64_le(static_cast<uint64_t>(info->st_size));
    if (info->st_mtim.tv_sec >= 0) {
      hash.write_u64_le(static_cast<uint64_t>(info->st_mtim.tv_sec));
      hash.write_u32_le(static_cast<uint32_t>(info->st_mtim.tv_nsec));
    }
  }
  return hash.finish_hex() + ".jpg";
}

std::optional<std::string> ensure_video_thumbnail(AppState& state, std::string_view stored_path,
                                                  const VideoThumbnailOptions& options) {
  const fs::path video = resolve_stored_path(stored_path);
  const std::string kind = guess_mime_type(video).kind;
  // The video is opened (and judged) before anything else, its size and
  // time read from what was opened: a name the agent's commands exchanged
  // for a link is never looked at by that name, not even for the cache.
  std::optional<OpenedFile> own;
  const OpenedFile* source = options.video;
  if (!source && kind == "video") {
    auto opened = open_confined_file(state, video);
    if (opened.ok()) {
      own = std::move(*opened);
      source = &*own;
    } else {
      log_line(state, "[video-thumbnail] refused source=" + video.string() + " error=" + opened.error());
    }
  }
  struct stat info {};
  const bool exists = source && ::fstat(source->file.fd, &info) == 0 && S_ISREG(info.st_mode);
  to_stderr("[video-thumbnail] request path=" + std::string(stored_path) + " normalized=" + video.string() +
            " kind=" + kind + " exists=" + bool_text(exists));
  if (kind != "video" || !exists) {
    log_debug(state,
              "[video-thumbnail] skip path=" + video.string() + " kind=" + kind + " exists=" + bool_text(exists));
    return std::nullopt;
  }
  auto media = workspace_media_dir(state);
  if (!media.ok()) {
    log_line(state, "[video-thumbnail] media root failed: " + media.error());
    return std::nullopt;
  }
  // The thumbnails folder held beneath the workspace: a link in its place is
  // refused, and the still is made beneath it, never through a link.
  auto folder = held_workspace_folder(state, "media/thumbnails");
  if (!folder.ok()) {
    log_line(state, "[video-thumbnail] thumbnail folder refused: " + folder.error());
    return std::nullopt;
  }
  const std::string name = video_thumbnail_file_name(video, &info);
  const fs::path thumbnail = folder->shown(name);
  if (folder->is_file(name)) {
    to_stderr("[video-thumbnail] cache hit source=" + video.string() + " thumbnail=" + thumbnail.string());
    return path_to_file_url(thumbnail.string());
  }
  auto ffmpeg = content_program_path(ContentProgram::kFfmpeg);
  if (!ffmpeg.ok()) {
    log_line(state, "[video-thumbnail] ffmpeg resolve failed: " + ffmpeg.error());
    return std::nullopt;
  }
  to_stderr("[video-thumbnail] run ffmpeg=" + ffmpeg->string() + " source=" + video.string() +
            " output=" + thumbnail.string());
  // ffmpeg writes a file made here beside the thumbnail's name, put in place
  // once whole: a link planted at the name is replaced, never written through.
  auto out = HeldOutputFile::create(*folder, name);
  if (!out.ok()) {
    log_line(state, "[video-thumbnail] create thumbnail failed: " + out.error());
    return std::nullopt;
  }
  ContentToolRun still;
  still.leading = {"-v", "error", "-y"};
  still.inputs = {ContentInput{source->file.fd, "", {"-ss", "00:00:00.5"}}};
  still.outputs = {out->descriptor()};
  still.trailing = {"-frames:v",
                    "1",
                    "-vf",
                    "scale='min(640,iw)':-2,format=yuvj420p",
                    "-q:v",
                    "3",
                    "-f",
                    "mjpeg",
                    content_output_name(still, 0)};
  still.time_limit = options.time_limit;
  auto run = run_content_tool(still);
  if (!run.ok()) {
    log_line(state, "[video-thumbnail] spawn failed: " + run.error());
    return std::nullopt;
  }
  if (run->success() && out->size() > 0 && out->place().ok()) {
    to_stderr("[video-thumbnail] success source=" + video.string() + " thumbnail=" + thumbnail.string());
    return path_to_file_url(thumbnail.string());
  }
  log_line(state, "[video-thumbnail] failed status=" + child_exit_status_text(*run) + " source=" + video.string() +
                      " output=" + thumbnail.string() + " stderr=" + output_excerpt(trim_view(run->stderr_bytes)));
  return std::nullopt;
}

}  // namespace zarvo
