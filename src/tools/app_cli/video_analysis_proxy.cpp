#include "tools/app_cli/video_analysis_proxy.h"

#include <sys/stat.h>

#include "app_state/workspace.h"
#include "file_refs/opened_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/file_hash.h"
#include "helpers/held_folder.h"
#include "helpers/held_output_file.h"
#include "json/json_write.h"
#include "tools/app_cli/app_cli_result.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr ProxyRung kLadder[] = {
    {"720p", "scale=720:-2", "12", "32", "900k", "1800k"},
    {"540p", "scale=540:-2", "10", "35", "500k", "1000k"},
    {"360p", "scale=360:-2", "8", "38", "260k", "520k"},
};

Error proxy_error(std::string_view code, const std::string& message, Json details) {
  return Error{app_cli_error_result(std::string("video.analyze"), code, message, false, details)};
}

// The size of the regular file `name` in `folder` (a link there is none).
uint64_t regular_size(const HeldFolder& folder, const std::string& name) {
  std::optional<struct stat> there = folder.entry(name);
  return there && S_ISREG(there->st_mode) ? static_cast<uint64_t>(there->st_size) : 0;
}

}  // namespace

std::string short_sha256_hex(std::string_view bytes) { return sha256_text_hex(bytes).substr(0, 16); }

ContentToolRun proxy_ffmpeg_run(int source_fd, const ProxyRung& rung, int output_fd) {
  ContentToolRun run;
  run.leading = {"-y", "-hide_banner", "-loglevel", "error"};
  run.inputs = {ContentInput{source_fd, "", {}}};
  run.outputs = {output_fd};
  run.trailing = {"-vf",        rung.scale,
                  "-r",         rung.rate,
                  "-an",        "-c:v",
                  "libx264",    "-preset",
                  "veryfast",   "-crf",
                  rung.crf,     "-maxrate",
                  rung.maxrate, "-bufsize",
                  rung.bufsize, "-pix_fmt",
                  "yuv420p",    "-movflags",
                  "+faststart", "-f",
                  "mp4",        content_output_name(run, 0)};
  return run;
}

std::string video_proxy_source_key(const fs::path& source, int source_fd, uint64_t size) {
  std::string mtime;
  struct stat info {};
  if (::fstat(source_fd, &info) == 0)
    mtime = std::to_string(static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
  return short_sha256_hex(source.string() + "\n" + std::to_string(size) + "\n" + mtime);
}

Result<fs::path> make_video_analysis_proxy(AppState& state, const fs::path& source, const OpenedFile& source_file,
                                           uint64_t source_size, uint64_t max_bytes,
                                           std::chrono::milliseconds rung_limit) {
  const Json sizes = {{"sourceSize", source_size}, {"maxBytes", max_bytes}};
  auto ffmpeg = content_program_path(ContentProgram::kFfmpeg);
  if (!ffmpeg.ok()) return proxy_error("VIDEO_PROXY_UNAVAILABLE", "无法压缩视频用于分析：" + ffmpeg.error(), sizes);
  const std::string key = video_proxy_source_key(source, source_file.file.fd, source_size);
  auto root = workspace_root(state);
  if (!root.ok()) return Error{root.error()};
  const fs::path inner = fs::path(".zarvo") / "video-analysis-proxies";
  auto folder = held_workspace_folder(state, inner);
  if (!folder.ok())
    return proxy_error("VIDEO_PROXY_UNAVAILABLE", "无法创建视频分析压缩目录：" + folder.error(),
                       Json{{"path", (*root / inner).string()}});
  std::string last_error;
  for (const ProxyRung& rung : kLadder) {
    const std::string name = key + "-" + rung.label + ".mp4";
    const fs::path output = folder->shown(name);
    if (uint64_t size = regular_size(*folder, name); size >= 1 && size <= max_bytes) return output;
    // ffmpeg writes a file made here beside the proxy's name, put in place
    // once it fits: a link planted at the name is replaced, never written
    // through.
    auto out = HeldOutputFile::create(*folder, name);
    if (!out.ok()) return proxy_error("VIDEO_PROXY_UNAVAILABLE", "无法创建视频分析压缩文件：" + out.error(), sizes);
    ContentToolRun request = proxy_ffmpeg_run(source_file.file.fd, rung, out->descriptor());
    request.time_limit = rung_limit;
    request.stderr_limit = 1 << 20;
    auto run = run_content_tool(request);
    if (!run.ok()) return proxy_error("VIDEO_PROXY_UNAVAILABLE", "无法启动 ffmpeg 压缩视频：" + run.error(), sizes);
    if (run->cancelled) return proxy_error("VIDEO_PROXY_UNAVAILABLE", "ffmpeg stopped with the turn", sizes);
    if (!run->success()) {
      last_error = run->timed_out ? "ffmpeg timed out" : output_excerpt(trim_view(run->stderr_bytes));
      continue;
    }
    uint64_t size = out->size();
    if (size >= 1 && size <= max_bytes) {
      if (Status placed = out->place(); !placed.ok())
        return proxy_error("VIDEO_PROXY_UNAVAILABLE", "无法保存视频分析压缩文件：" + placed.error(), sizes);
      return output;
    }
    last_error = "proxy " + std::string(rung.label) + " size " + std::to_string(size) + " bytes still exceeds limit " +
                 std::to_string(max_bytes) + " bytes";
  }
  return proxy_error("FILE_TOO_LARGE",
                     "视频文件大小为 " + std::to_string(source_size) +
                         " bytes，自动压缩后仍超过 Video Analysis Agent 直传上限 " + std::to_string(max_bytes) +
                         " bytes。",
                     Json{{"size", source_size}, {"maxBytes", max_bytes}, {"proxyError", last_error}});
}

}  // namespace zarvo
