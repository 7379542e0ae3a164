// The rough cut of a content project's media plan.
#include "commands/torvane/rough_cut_render.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/torvane/project_exports.h"
#include "commands/torvane/project_outputs.h"
#include "core/atomic_file.h"
#include "core/environment_knobs.h"
#include "file_refs/opened_files.h"
#include "helpers/content_tools.h"
#include "helpers/file_utils.h"
#include "helpers/held_folder.h"
#include "helpers/held_output_file.h"
#include "helpers/json_members.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr size_t kStreamLimit = 1024 * 1024;
constexpr std::chrono::milliseconds kRenderTimeLimit = std::chrono::minutes(30);
constexpr size_t kErrorCharacters = 1200;

// The projects whose rough cut is being rendered: a second render of one of
// them would rewrite the concat list and "rough-cut.mp4" under the first.
class RenderingProjects {
 public:
  bool claim(const std::string& id) {
    std::lock_guard lock(mutex_);
    return ids_.insert(id).second;
  }
  void release(const std::string& id) {
    std::lock_guard lock(mutex_);
    ids_.erase(id);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> ids_;
};

RenderingProjects& rendering_projects() {
  static RenderingProjects projects;
  return projects;
}

class RenderClaim {
 public:
  explicit RenderClaim(std::string id) : id_(std::move(id)), held_(rendering_projects().claim(id_)) {}
  ~RenderClaim() {
    if (held_) rendering_projects().release(id_);
  }
  RenderClaim(const RenderClaim&) = delete;
  RenderClaim& operator=(const RenderClaim&) = delete;
  bool held() const { return held_; }

 private:
  std::string id_;
  bool held_;
};

fs::path clip_file(const fs::path& package_folder, const std::string& clip) {
  fs::path path(clip);
  return path.is_absolute() ? path : package_folder / path;
}

bool is_web_address(std::string_view clip) { return starts_with(clip, "http://") || starts_with(clip, "https://"); }

// "scheme:" before any "/": ffmpeg reads such a path through that protocol
// ("ftp:", "concat:", "subfile:" ...), not as a file.
bool has_protocol_prefix(std::string_view clip) {
  const size_t colon = clip.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = clip[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& items) { return join_texts(items, ", "); }

// The list's clips and their durations, as read once: what is checked and
// then opened is this, never the list again.
struct ConcatClips {
  std::vector<std::string> clips;
  std::vector<std::optional<double>> durations;
};

// The list the export just wrote, read from its folder held open (a link at
// its name is refused, never followed).
Result<ConcatClips> read_concat_clips(const HeldFolder& package, const fs::path& name) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> kept, package.read_file(name, kMaxReadFileBytes));
  if (!kept) return Error{"文件不存在: " + package.shown(name).string(), ErrorKind::NotFound};
  const std::string& text = *kept;
  if (!is_valid_utf8(text)) return Error{"stream did not contain valid UTF-8"};
  ConcatClips read;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto clip = parse_ffconcat_file_line(line)) {
      read.clips.push_back(std::move(*clip));
      read.durations.emplace_back();
    } else if (std::string_view rest = trim_view(line); starts_with(rest, "duration ") && !read.durations.empty()) {
      const std::string number(trim_view(rest.substr(9)));
      char* stop = nullptr;
      const double seconds = std::strtod(number.c_str(), &stop);
      if (stop && *stop == '\0' && seconds > 0) read.durations.back() = seconds;
    }
    start = end + 1;
  }
  return read;
}

Result<Json> record_rough_cut_render(AppState& state, const std::string& project_id, const fs::path& output,
                                     const fs::path& package_folder, const fs::path& concat_path,
                                     const std::vector<std::string>& clips, uint64_t size_bytes, const Json& ffmpeg) {
  Result<Result<Json>> outcome = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    TorvaneProjectRecord* project = find_torvane_project(store, project_id);
    if (!project) return {Error{"Torvane project not found", ErrorKind::NotFound}, false};
    const std::string now = now_millis_text();
    const Json record{{"path", output.string()},
                      {"packagePath", package_folder.string()},
                      {"concatPath", concat_path.string()},
                      {"inputCount", static_cast<uint64_t>(clips.size())},
                      {"sizeBytes", size_bytes},
                      {"createdAt", now},
                      {"renderer", "ffmpeg.concat.copy"}};
    Json metadata = project->metadata.is_object() ? project->metadata : Json::object();
    Json& renders = metadata["mediaPlanRenders"];
    if (!renders.is_array()) renders = Json::array();
    renders.push_back(record);
    project->artifacts.push_back(Json{{"artifactType", "torvane-rough-cut"},
                                      {"title", "Torvane Rough Cut"},
                                      {"path", output.string()},
                                      {"payload", record},
                                      {"createdAt", now}});
    project->metadata = std::move(metadata);
    project->updated_at = now;
    return {Json{{"success", true},
                 {"project", record_to_value(*project)},
                 {"path", output.string()},
                 {"packagePath", package_folder.string()},
                 {"inputCount", static_cast<uint64_t>(clips.size())},
                 {"sizeBytes", size_bytes},
                 {"ffmpeg", ffmpeg}},
            true};
  });
  if (!outcome) return std::move(outcome).take_error();
  return std::move(*outcome);
}

}  // namespace

std::optional<std::string> parse_ffconcat_file_line(std::string_view line) {
  line = trim_view(line);
  if (line.size() < 5 || !starts_with(line, "file ")) return std::nullopt;
  std::string_view rest = trim_view(line.substr(5));
  while (!rest.empty() && rest.front() == '\'') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '\'') rest.remove_suffix(1);
  std::string path = replace_all(replace_all(rest, "'\\''", "'"), "\\\\", "\\");
  if (is_blank(path)) return std::nullopt;
  return path;
}

bool concat_input_missing(const fs::path& package_folder, const std::string& clip) {
  std::error_code error;
  const fs::file_status status = fs::status(clip_file(package_folder, clip), error);
  return error || !fs::exists(status);
}

std::vector<std::string> concat_inputs_outside(const fs::path& workspace_root, const fs::path& package_folder,
                                               const std::vector<std::string>& clips) {
  std::error_code error;
  const fs::path root = fs::canonical(workspace_root, error);
  std::vector<std::string> outside;
  for (const std::string& clip : clips) {
    if (is_web_address(clip) || has_protocol_prefix(clip)) {
      outside.push_back(clip);
      continue;
    }
    const fs::path real = fs::canonical(clip_file(package_folder, clip), error);
    if (error || root.empty() || !real_path_lies_within(real, root)) outside.push_back(clip);
  }
  return outside;
}

Result<Json> run_ffmpeg_concat_copy(const std::vector<ContentInput>& clips, const HeldOutputFile& output) {
  ContentToolRun run;
  run.leading = {"-y"};
  run.inputs = clips;
  run.concat_inputs = true;
  run.outputs = {output.descriptor()};
  run.trailing = {"-c", "copy", "-f", "mp4", content_output_name(run, 0)};
  run.time_limit = milliseconds_from_environment("ZARVO_ROUGH_CUT_TIME_LIMIT_MS").value_or(kRenderTimeLimit);
  run.stdout_limit = kStreamLimit;
  run.stderr_limit = kStreamLimit;
  ZARVO_TRY_ASSIGN(ChildProcessOutput ran, run_content_tool(run));
  if (ran.timed_out) return Error{"ffmpeg rough cut render timed out after 1800 s"};
  if (ran.stdout_limit_exceeded || ran.stderr_limit_exceeded) {
    return Error{"ffmpeg rough cut render failed: its output passed 1 MiB"};
  }
  if (!ran.success()) {
    const std::string detail = trim_text(utf8_lossy(ran.stderr_bytes));
    return Error{"ffmpeg rough cut render failed: " + std::string(text_char_prefix(detail, kErrorCharacters))};
  }
  return Json{{"status", 0}, {"stdout", utf8_lossy(ran.stdout_bytes)}, {"stderr", utf8_lossy(ran.stderr_bytes)}};
}

Result<Json> render_media_plan_rough_cut(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string project_id, required_project_id(payload));
  RenderClaim claim(project_id);
  if (!claim.held()) return Error{"a rough cut of this project is already being rendered"};

  ZARVO_TRY_ASSIGN(Json exported, handle_media_plan_export(state, payload));
  std::optional<std::string> package_text = json_non_empty_string(exported, "packagePath");
  if (!package_text) return Error{"media plan packagePath missing"};
  std::optional<std::string> concat_text = json_non_empty_string(exported, "concatPath");
  if (!concat_text) return Error{"media plan concatPath missing"};
  const fs::path package_folder(*package_text);
  const fs::path concat_path(*concat_text);
  const fs::path output = package_folder / "rough-cut.mp4";
  // The package folder the export wrote, held open again beneath the
  // workspace: the list is read from it and the cut written into it.
  ZARVO_TRY_ASSIGN(HeldFolder plans, held_media_plans_folder(state));
  ZARVO_TRY_ASSIGN(HeldFolder package, plans.folder(project_folder_slug(project_id)));

  ZARVO_TRY_STATUS(content_program_path(ContentProgram::kFfmpeg));
  ZARVO_TRY_ASSIGN(ConcatClips read, read_concat_clips(package, concat_path.filename()));
  const std::vector<std::string>& clips = read.clips;
  if (clips.empty()) return Error{"rough-cut.ffconcat has no media file entries"};

  std::vector<std::string> missing;
  for (const std::string& clip : clips) {
    if (!is_web_address(clip) && concat_input_missing(package_folder, clip)) missing.push_back(clip);
  }
  if (!missing.empty()) return Error{"rough-cut.ffconcat references missing files: " + joined(missing)};
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  std::vector<std::string> outside = concat_inputs_outside(root, package_folder, clips);
  if (!outside.empty()) return Error{"rough-cut.ffconcat references files outside the workspace: " + joined(outside)};

  // Each clip checked is opened once, beneath the workspace, and ffmpeg
  // reads those files; the list it reads is written from them.
  std::vector<OpenedFile> opened;
  std::vector<ContentInput> inputs;
  for (size_t i = 0; i < clips.size(); ++i) {
    auto file = open_file_beneath(clip_file(package_folder, clips[i]), {root});
    if (!file.ok() || !*file) return Error{"rough-cut.ffconcat references files outside the workspace: " + clips[i]};
    opened.push_back(std::move(**file));
    inputs.push_back(ContentInput{opened.back().file.fd, "", {}, read.durations[i]});
  }
  // A link the agent's commands leave at the cut's name is refused, never
  // replaced: the cut is made beside it and placed only over a file.
  const std::string cut = output.filename().string();
  const auto refuse_link = [&]() -> Status {
    if (std::optional<struct stat> there = package.entry(cut); there && S_ISLNK(there->st_mode))
      return link_in_place_refusal(package.shown(cut));
    return ok_status();
  };
  ZARVO_TRY_STATUS(refuse_link());
  ZARVO_TRY_ASSIGN(HeldOutputFile made, HeldOutputFile::create(package, cut));
  ZARVO_TRY_ASSIGN(Json ffmpeg_result, run_ffmpeg_concat_copy(inputs, made));
  const uint64_t size = made.size();
  ZARVO_TRY_STATUS(refuse_link());
  ZARVO_TRY_STATUS(made.place());
  return record_rough_cut_render(state, project_id, output, package_folder, concat_path, clips, size, ffmpeg_result);
}

}  // namespace zarvo
