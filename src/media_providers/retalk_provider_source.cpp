// VideoRetalk reference preparation, the provider side: the bounds, ffprobe
// and the ffmpeg encode.
#include "media_providers/retalk_provider_source.h"

#include <cmath>

#include "app_state/workspace.h"
#include "helpers/content_tools.h"
#include "helpers/held_output_file.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "json/json_parse.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMinShortEdge = 640;
constexpr uint32_t kMaxLongEdge = 2048;
// A hung ffprobe or ffmpeg is ended; an encode of a long video may take a while.
constexpr std::chrono::minutes kProbeTimeLimit{2};
constexpr std::chrono::minutes kEncodeTimeLimit{60};

uint32_t clamp_u32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(value);
}

VideoSize scaled_down(VideoSize size, double factor) {
  return {clamp_u32(std::floor(size.width * factor)) & ~1u, clamp_u32(std::floor(size.height * factor)) & ~1u};
}

uint32_t even_up(uint32_t value) {
  if (!(value & 1u)) return value;
  return value < 4294967295u ? value + 1 : value - 1;
}

std::string failure_output(const ChildProcessOutput& output, const char* fallback) {
  std::string text = output_excerpt(trim_view(output.stderr_bytes));
  if (output.timed_out) text = "timed out" + (text.empty() ? std::string() : ": " + text);
  return text.empty() ? fallback : text;
}

// What a retalk source reads: the reference video (by any of three keys,
// the first that holds a text counting) and the resolution wanted.
struct RetalkSourceRequest {
  std::optional<std::string> path;
  std::optional<std::string> file_path;
  std::optional<std::string> source_path;
  std::optional<std::string> resolution;

  static constexpr std::string_view record_name = "RetalkSourceRequest";
  static constexpr bool record_defaults = true;
  template <class Self = RetalkSourceRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("path", &Self::path), field("filePath", &Self::file_path),
                      field("sourcePath", &Self::source_path), field("resolution", &Self::resolution)};
  }
};

uint32_t wanted_short_edge(const RetalkSourceRequest& request) {
  const std::optional<std::string>& text = request.resolution;
  if (!text) return 720;
  std::string key = text_ascii_lower(*text);
  for (const char* fhd : {"fhd", "1080", "1080p", "fullhd", "full_hd"})
    if (key == fhd) return 1080;
  return 720;
}

}  // namespace

Result<std::optional<VideoSize>> retalk_target_size(VideoSize size, uint32_t target) {
  uint32_t short_edge = std::min(size.width, size.height);
  uint32_t long_edge = std::max(size.width, size.height);
  if (long_edge <= kMaxLongEdge && short_edge >= target) return std::optional<VideoSize>();
  VideoSize out;
  if (long_edge > kMaxLongEdge) {
    out = scaled_down(size, double(kMaxLongEdge) / long_edge);
  } else {
    // W x T / S rather than W x (T / S): the short side comes out exactly T.
    double w = double(size.width) * target / short_edge;
    double h = double(size.height) * target / short_edge;
    if (std::max(w, h) > kMaxLongEdge) {
      out = scaled_down(size, double(kMaxLongEdge) / long_edge);
    } else {
      out = {even_up(clamp_u32(std::ceil(w))), even_up(clamp_u32(std::ceil(h)))};
    }
  }
  if (std::min(out.width, out.height) < kMinShortEdge || std::max(out.width, out.height) > kMaxLongEdge)
    return Error{"VideoRetalk reference video aspect ratio cannot fit " + std::to_string(kMinShortEdge) + "~" +
                 std::to_string(kMaxLongEdge) + "px bounds without cropping: " + std::to_string(size.width) + "x" +
                 std::to_string(size.height)};
  return std::optional<VideoSize>(out);
}

Result<VideoSize> probe_video_size(const OpenedFile& video) {
  ContentToolRun probe;
  probe.program = ContentProgram::kFfprobe;
  probe.leading = {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "json"};
  probe.inputs = {ContentInput{video.file.fd, "", {}, std::nullopt}};
  probe.time_limit = kProbeTimeLimit;
  probe.stderr_limit = 4u << 20;
  auto ran = run_content_tool(probe);
  if (!ran.ok()) return Error{"failed to start ffprobe: " + ran.error()};
  if (!ran->success())
    return Error{"failed to inspect VideoRetalk reference video: " + failure_output(*ran, "ffprobe exited with error")};
  auto parsed = parse_bounded_json(ran->stdout_bytes);
  if (!parsed.ok()) return Error{"failed to parse ffprobe output: " + parsed.error()};
  const Json* streams = find_member(*parsed, "streams");
  if (!streams || !streams->is_array() || streams->empty())
    return Error{"VideoRetalk reference video has no video stream"};
  auto dimension = [&](const char* key) -> std::optional<uint64_t> {
    const Json* value = find_member(streams->front(), key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<uint64_t>();
    int64_t v = value->get<int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<uint64_t>(v);
  };
  auto width = dimension("width");
  if (!width) return Error{"VideoRetalk reference video is missing width metadata"};
  auto height = dimension("height");
  if (!height) return Error{"VideoRetalk reference video is missing height metadata"};
  if (*width < 1 || *width > 4294967295ull || *height < 1 || *height > 4294967295ull)
    return Error{"VideoRetalk reference video has invalid dimensions"};
  return VideoSize{static_cast<uint32_t>(*width), static_cast<uint32_t>(*height)};
}

Result<Json> prepare_video_retalk_source(AppState& state, const Json& payload, const ReferenceFileGate& gate) {
  const RetalkSourceRequest asked = read_lenient_payload<RetalkSourceRequest>(payload);
  std::optional<std::string> reference = first_given(asked.path, asked.file_path, asked.source_path);
  if (!reference) return Error{"generation:prepare-video-retalk-source requires path", ErrorKind::InvalidInput};
  if (starts_with(*reference, "http://") || starts_with(*reference, "https://"))
    return Json{{"success", true}, {"path", *reference}, {"normalized", false}, {"remote", true}};
  std::string text = starts_with(*reference, "file://") ? reference->substr(7) : *reference;
  fs::path path(text);
  if (path.is_relative()) {
    auto root = workspace_root(state);
    path = (root.ok() ? *root : fs::path(".")) / path;
  }
  // The file is sent to the service: only one the caller may send out. It is
  // opened once, and ffprobe and ffmpeg read that file through its
  // descriptor's own name, never the name again.
  auto opened = open_gated_file(path, gate);
  if (!opened.ok() && opened.error_kind() == ErrorKind::NotFound)
    return Error{"VideoRetalk reference video does not exist: " + path.string(), ErrorKind::NotFound};
  if (!opened.ok()) return Error{std::string(kReferenceOutsideWorkspace) + path.string(), ErrorKind::Refused};
  ZARVO_TRY_ASSIGN(VideoSize size, probe_video_size(*opened));
  uint32_t target = wanted_short_edge(asked);
  ZARVO_TRY_ASSIGN(std::optional<VideoSize> scaled, retalk_target_size(size, target));
  if (!scaled)
    return Json{{"success", true},
                {"path", path.string()},
                {"normalized", false},
                {"width", size.width},
                {"height", size.height}};
  // The prepared video goes beneath its folder held in the workspace: a link
  // in place of it, or of one on its way, is refused.
  auto folder = held_workspace_folder(state, fs::path("media") / "prepared" / "video-retalk");
  if (!folder.ok()) return Error{"failed to create VideoRetalk prepared video directory: " + folder.error()};
  const std::string name = "video-retalk-source-" + std::to_string(now_millis()) + ".mp4";
  const fs::path output = folder->shown(name);
  // ffmpeg writes a file made here beside the prepared video's name, put in
  // place once probed: a link planted at the name is never written through.
  auto out = HeldOutputFile::create(*folder, name);
  if (!out.ok()) return Error{"failed to create VideoRetalk prepared video: " + out.error()};
  ContentToolRun request;
  request.leading = {"-y"};
  request.inputs = {ContentInput{opened->file.fd, "", {}, std::nullopt}};
  request.outputs = {out->descriptor()};
  request.trailing = {
      "-vf",        "scale=" + std::to_string(scaled->width) + ":" + std::to_string(scaled->height) + ":flags=lanczos",
      "-an",        "-c:v",
      "libx264",    "-preset",
      "veryfast",   "-crf",
      "18",         "-pix_fmt",
      "yuv420p",    "-movflags",
      "+faststart", "-f",
      "mp4",        content_output_name(request, 0)};
  request.time_limit = kEncodeTimeLimit;
  request.stderr_limit = 4u << 20;
  auto ran = run_content_tool(request);
  if (!ran.ok()) return Error{"failed to start ffmpeg: " + ran.error()};
  if (!ran->success())
    return Error{"failed to prepare VideoRetalk reference video: " + failure_output(*ran, "ffmpeg exited with error")};
  // The encoded file is probed from what ffmpeg wrote, opened here.
  auto written = open_regular_file(out->name());
  if (!written.ok()) return Error{"failed to inspect VideoRetalk prepared video: " + written.error()};
  ZARVO_TRY_ASSIGN(VideoSize prepared, probe_video_size(*written));
  if (Status placed = out->place(); !placed.ok())
    return Error{"failed to save VideoRetalk prepared video: " + placed.error()};
  return Json{{"success", true},
              {"path", output.string()},
              {"normalized", true},
              {"width", prepared.width},
              {"height", prepared.height},
              {"sourceWidth", size.width},
              {"sourceHeight", size.height},
              {"targetShortEdge", target}};
}

}  // namespace zarvo
