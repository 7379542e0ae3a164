// The media edit action: one ffmpeg run per operation into a job folder,
// then the returned files recorded as media assets.
#include <cstdio>

#include "app_state/workspace.h"
#include "cli_runtime/cli_execution_snapshot.h"
#include "helpers/json_members.h"
#include "helpers/sidecar_programs.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "host_impl/file_hash.h"
#include "host_impl/mime_type.h"
#include "media/media_catalog.h"
#include "media_providers/reference_file_gate.h"
#include "media/video_thumbnail.h"
#include "session/session_attachment_paths.h"
#include "tools/app_cli/media_actions.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// An edit of a long video takes a while; a hung ffmpeg is ended.
constexpr std::chrono::minutes kFfmpegLimit{60};
constexpr size_t kOutputCharLimit = 8000;

const Json* first_present(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const Json* value = find_member(object, key)) return value;
  return nullptr;
}

std::optional<std::string> non_empty_text(const Json* value) {
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

std::string seconds_text(int64_t millis) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(millis) / 1000.0);
  return buffer;
}

// A path the action reads or writes: only one the caller may reach.
Result<fs::path> admitted(const ReferenceFileGate& gate, const fs::path& path) {
  if (!gate(path).ok()) return Error{std::string(kReferenceOutsideWorkspace) + path.string(), ErrorKind::Refused};
  return path;
}

fs::path step_input(const Json& operation, const fs::path& current) {
  if (auto text = non_empty_text(find_member(operation, "inputPath"))) return fs::path(*text);
  return current;
}

const std::vector<std::string> kEncodeTail{"-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", "-movflags", "+faststart"};

std::vector<std::string> with_tail(std::vector<std::string> args, const std::vector<std::string>& tail,
                                   const fs::path& out) {
  args.insert(args.end(), tail.begin(), tail.end());
  args.push_back(out.string());
  return args;
}

Result<std::vector<MediaAssetRecord>> record_media_edit_outputs(AppState& state, const std::vector<fs::path>& files,
                                                                const Json& payload, const std::string& job_id) {
  auto summary = non_empty_text(find_member(payload, "intentSummary"));
  std::optional<std::string> prompt;
  for (const char* key : {"instruction", "intentSummary"}) {
    const Json* text = find_member(payload, key);
    if (!text || !text->is_string()) continue;
    prompt = text->get<std::string>();
    break;
  }
  std::string recorded_at = millis_to_rfc3339(now_millis()).value_or(now_millis_text());
  std::vector<MediaAssetRecord> records;
  size_t m = files.size();
  for (size_t i = 0; i < m; ++i) {
    const fs::path& file = files[i];
    std::string n = std::to_string(i + 1);
    MimeGuess mime = guess_mime_type(file);
    MediaAssetRecord record;
    record.id = "media-edit-" + std::to_string(now_millis()) + (m > 1 ? "-" + n : "");
    record.source = "media-edit";
    record.project_id = job_id;
    record.title = summary ? (m == 1 ? *summary : *summary + " " + n) : "Video edit " + n;
    record.prompt = prompt;
    record.provider = "ffmpeg";
    record.provider_template = "media.edit";
    record.mime_type = mime.mime;
    if (auto hash = sha256_file_hex(file); hash.ok()) record.content_hash = *hash;
    record.absolute_path = file.string();
    record.preview_url = path_to_file_url(file.string());
    if (mime.kind == "video") record.thumbnail_url = ensure_video_thumbnail(state, file.string());
    record.created_at = recorded_at;
    record.updated_at = recorded_at;
    std::error_code ec;
    record.exists = fs::is_regular_file(file, ec);
    records.push_back(std::move(record));
  }
  ZARVO_TRY_STATUS(add_media_asset(state, records));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  return records;
}

}  // namespace

ReferenceFileGate media_action_gate(AppState& state) {
  return workspace_file_gate(state, attachment_search_folders(state).folders);
}

std::string resolve_media_edit_output_kind(const Json& payload) {
  const Json* kind = nullptr;
  if (const Json* output = find_member(payload, "output"); output && output->is_object()) kind = find_member(*output, "kind");
  if (!kind) kind = find_member(payload, "outputKind");
  auto text = non_empty_text(kind);
  return text ? text_ascii_lower(*text) : "auto";
}

fs::path media_edit_step_output_path(const fs::path& job_dir, size_t step_index, std::string_view file_word,
                                     const std::optional<std::string>& label) {
  std::string word(file_word);
  if (label) {
    std::string cleaned;
    for (char c : *label) {
      bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      cleaned.push_back(keep ? c : '-');
    }
    size_t start = cleaned.find_first_not_of('-');
    size_t end = cleaned.find_last_not_of('-');
    cleaned = start == std::string::npos ? std::string() : cleaned.substr(start, end - start + 1);
    cleaned = cleaned.substr(0, 32);
    if (!cleaned.empty()) word = cleaned;
  }
  char number[32];
  std::snprintf(number, sizeof number, "%02zu", step_index + 1);
  return job_dir / (std::string(number) + "-" + word + "-" + std::to_string(now_millis()) + ".mp4");
}

Result<fs::path> stage_media_input(const fs::path& job_dir, const fs::path& input) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(input, ec);
  if (ec) return Error{ec.message() + ": " + input.string()};
  fs::path job_real = fs::weakly_canonical(job_dir, ec);
  if (!ec && real.parent_path() == job_real) return input;
  for (int n = 1;; ++n) {
    fs::path staged = job_dir / ("input-" + std::to_string(n) + "-" + real.filename().string());
    if (fs::exists(staged, ec)) continue;
    fs::create_hard_link(real, staged, ec);
    if (!ec) return staged;
    ec.clear();
    fs::copy_file(real, staged, ec);
    if (ec) return Error{ec.message() + ": " + staged.string()};
    return staged;
  }
}

bool media_edit_has_concat(const Json& operations) {
  if (!operations.is_array()) return false;
  for (const Json& operation : operations) {
    const Json* type = find_member(operation, "type");
    if (type && type->is_string() && type->get_ref<const std::string&>() == "concat") return true;
  }
  return false;
}

Status run_media_ffmpeg(AppState& state, const std::optional<std::string>& session_id, const std::string& runtime_id,
                        const fs::path& cwd, const fs::path& output, const std::vector<std::string>& args) {
  ZARVO_TRY_ASSIGN(std::string ffmpeg, resolve_ffmpeg_path());
  CliExecuteRequest request;
  request.argv.push_back(ffmpeg);
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.tool_id = "ffmpeg";
  request.runtime_id = runtime_id;
  request.session_id = session_id;
  request.cwd = cwd.string();
  request.verification_rules = {CliVerifyRule{CliVerifyExitCode{0}}, CliVerifyRule{CliVerifyFileExists{output.string()}}};
  auto ran = cli_execute_and_wait(state, request, kOutputCharLimit, kFfmpegLimit);
  if (!ran.ok()) return Error{"ffmpeg failed: " + ran.error(), ran.error_kind()};
  return {};
}

Result<Json> run_media_edit(AppState& state, const std::optional<std::string>& session_id, const Json& payload) {
  const Json* source_value = first_present(payload, {"sourcePath", "path", "toolPath"});
  if (!source_value || !source_value->is_string()) return Error{"media.edit requires sourcePath"};
  std::string source_text = source_value->get<std::string>();
  if (source_text.empty()) return Error{"media.edit requires a non-empty sourcePath"};
  fs::path source(replace_all(source_text, "\\", "/"));
  if (source.is_relative()) {
    ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
    source = root / source;
  }
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return Error{"media.edit source file not found: " + source.string()};
  ReferenceFileGate gate = media_action_gate(state);
  ZARVO_TRY_STATUS(admitted(gate, source));
  const Json* operations = find_member(payload, "operations");
  if (!operations || !operations->is_array() || operations->empty())
    return Error{"media.edit requires at least one operation"};

  std::string job_id = "media-edit-job-" + std::to_string(now_millis());
  const Json* directory = nullptr;
  if (const Json* output = find_member(payload, "output"); output && output->is_object())
    directory = find_member(*output, "directory");
  if (!directory) directory = find_member(payload, "outputDirectory");
  fs::path base;
  if (auto text = non_empty_text(directory)) {
    base = fs::path(*text);
    if (base.is_relative()) {
      auto root = workspace_root(state);
      base = (root.ok() ? *root : fs::path(".")) / base;
    }
    // The job folder is written into: only a folder the caller may reach.
    ZARVO_TRY_STATUS(admitted(gate, base));
  } else {
    auto media = workspace_media_dir(state);
    base = (media.ok() ? *media : fs::path("media")) / "edits";
  }
  fs::path job_dir = base / job_id;
  fs::create_directories(job_dir, ec);
  if (ec) return Error{ec.message() + ": " + job_dir.string()};

  fs::path current = source;
  std::vector<fs::path> clips;
  Json artifacts = Json::array();
  auto run = [&](const fs::path& out, const std::vector<std::string>& args) {
    return run_media_ffmpeg(state, session_id, "media-edit", job_dir, out, args);
  };
  // ffmpeg sees only its job folder: each input is linked (or copied) in.
  auto staged = [&](const fs::path& input) -> Result<std::string> {
    ZARVO_TRY_STATUS(admitted(gate, input));
    ZARVO_TRY_ASSIGN(fs::path path, stage_media_input(job_dir, input));
    return path.string();
  };
  for (size_t i = 0; i < operations->size(); ++i) {
    const Json& operation = (*operations)[i];
    auto type = non_empty_text(find_member(operation, "type"));
    if (!type) return Error{"media.edit operation requires type"};
    if (*type == "trim") {
      fs::path input = non_empty_text(find_member(operation, "inputPath")) ? step_input(operation, current) : source;
      ZARVO_TRY_ASSIGN(std::string in, staged(input));
      const Json* start_value = first_present(operation, {"startMs", "start"});
      int64_t start = json_int64(start_value).value_or(0);
      std::optional<int64_t> duration = json_int64(first_present(operation, {"durationMs", "duration"}));
      const Json* label_value = find_member(operation, "label");
      std::optional<std::string> label;
      if (label_value && label_value->is_string()) label = label_value->get<std::string>();
      fs::path out = media_edit_step_output_path(job_dir, i, "trim", label);
      std::vector<std::string> args{"-y"};
      if (start > 0) args.insert(args.end(), {"-ss", seconds_text(start)});
      args.insert(args.end(), {"-i", in});
      if (duration && *duration >= 1) args.insert(args.end(), {"-t", seconds_text(*duration)});
      ZARVO_TRY_STATUS(run(out, with_tail(args, kEncodeTail, out)));
      artifacts.push_back({{"type", "trim"},
                           {"path", out.string()},
                           {"sourcePath", input.string()},
                           {"startMs", start},
                           {"durationMs", duration ? Json(*duration) : Json(nullptr)},
                           {"label", label_value ? *label_value : Json(nullptr)}});
      clips.push_back(out);
      current = out;
    } else if (*type == "concat") {
      std::vector<fs::path> inputs;
      if (const Json* list = find_member(operation, "inputPaths"); list && list->is_array())
        for (const Json& item : *list)
          if (auto text = non_empty_text(&item)) inputs.emplace_back(*text);
      if (inputs.empty()) inputs = clips;
      if (inputs.empty()) inputs = {current};
      for (const auto& input : inputs) ZARVO_TRY_STATUS(admitted(gate, input));
      if (inputs.size() == 1) {
        current = inputs.front();
        continue;
      }
      fs::path out = media_edit_step_output_path(job_dir, i, "concat", std::nullopt);
      std::vector<std::string> args{"-y"};
      std::string filter;
      Json listed = Json::array();
      for (size_t k = 0; k < inputs.size(); ++k) {
        ZARVO_TRY_ASSIGN(std::string in, staged(inputs[k]));
        args.insert(args.end(), {"-i", in});
        filter += "[" + std::to_string(k) + ":v:0][" + std::to_string(k) + ":a:0]";
        listed.push_back(inputs[k].string());
      }
      filter += "concat=n=" + std::to_string(inputs.size()) + ":v=1:a=1[v][a]";
      args.insert(args.end(), {"-filter_complex", filter, "-map", "[v]", "-map", "[a]", "-pix_fmt", "yuv420p"});
      ZARVO_TRY_STATUS(run(out, with_tail(args, kEncodeTail, out)));
      artifacts.push_back({{"type", "concat"}, {"path", out.string()}, {"inputs", listed}});
      current = out;
      clips = {out};
    } else if (*type == "crop_scale") {
      fs::path input = step_input(operation, current);
      ZARVO_TRY_ASSIGN(std::string in, staged(input));
      auto integer = [&](std::initializer_list<const char*> keys) {
        return json_int64(first_present(operation, keys)).value_or(0);
      };
      int64_t width = integer({"width"}), height = integer({"height"}), x = integer({"x"}), y = integer({"y"});
      int64_t target_width = integer({"targetWidth", "outputWidth"});
      int64_t target_height = integer({"targetHeight", "outputHeight"});
      std::vector<std::string> filters;
      if (width >= 1 && height >= 1)
        filters.push_back("crop=" + std::to_string(width) + ":" + std::to_string(height) + ":" + std::to_string(x) +
                          ":" + std::to_string(y));
      if (target_width > 0 && target_height > 0)
        filters.push_back("scale=" + std::to_string(target_width) + ":" + std::to_string(target_height));
      if (filters.empty()) return Error{"crop_scale requires crop or target dimensions"};
      fs::path out = media_edit_step_output_path(job_dir, i, "crop-scale", std::nullopt);
      ZARVO_TRY_STATUS(run(out, with_tail({"-y", "-i", in, "-vf", join_texts(filters, ",")}, kEncodeTail, out)));
      artifacts.push_back({{"type", "crop_scale"}, {"path", out.string()}, {"sourcePath", input.string()}});
      current = out;
    } else if (*type == "speed") {
      fs::path input = step_input(operation, current);
      ZARVO_TRY_ASSIGN(std::string in, staged(input));
      const Json* speed_value = find_member(operation, "speed");
      double speed = speed_value && speed_value->is_number() ? speed_value->get<double>() : 1.0;
      if (speed <= 0) return Error{"speed must be greater than 0"};
      char filter[64];
      std::snprintf(filter, sizeof filter, "setpts=%.6f*PTS", 1.0 / speed);
      fs::path out = media_edit_step_output_path(job_dir, i, "speed", std::nullopt);
      ZARVO_TRY_STATUS(run(out, {"-y", "-i", in, "-filter:v", filter, "-an", "-c:v", "libx264", "-movflags",
                                 "+faststart", out.string()}));
      artifacts.push_back({{"type", "speed"}, {"path", out.string()}, {"sourcePath", input.string()}, {"speed", speed}});
      current = out;
    } else if (*type == "mute") {
      fs::path input = step_input(operation, current);
      ZARVO_TRY_ASSIGN(std::string in, staged(input));
      fs::path out = media_edit_step_output_path(job_dir, i, "mute", std::nullopt);
      ZARVO_TRY_STATUS(run(out, {"-y", "-i", in, "-an", "-c:v", "libx264", "-movflags", "+faststart", out.string()}));
      artifacts.push_back({{"type", "mute"}, {"path", out.string()}, {"sourcePath", input.string()}});
      current = out;
    } else if (*type == "replace_audio") {
      fs::path input = step_input(operation, current);
      auto audio = non_empty_text(find_member(operation, "audioPath"));
      if (!audio) return Error{"replace_audio requires audioPath"};
      ZARVO_TRY_ASSIGN(std::string in, staged(input));
      ZARVO_TRY_ASSIGN(std::string audio_in, staged(fs::path(*audio)));
      fs::path out = media_edit_step_output_path(job_dir, i, "replace-audio", std::nullopt);
      ZARVO_TRY_STATUS(run(out, {"-y", "-i", in, "-i", audio_in, "-map", "0:v:0", "-map", "1:a:0", "-c:v",
                                 "copy", "-c:a", "aac", "-shortest", "-movflags", "+faststart", out.string()}));
      artifacts.push_back({{"type", "replace_audio"},
                           {"path", out.string()},
                           {"sourcePath", input.string()},
                           {"audioPath", *audio}});
      current = out;
    } else {
      return Error{"unsupported media.edit operation: " + *type};
    }
  }

  std::string kind = resolve_media_edit_output_kind(payload);
  std::vector<fs::path> returned;
  if (kind == "clips") returned = clips;
  else if (kind == "auto" && clips.size() >= 2 && !media_edit_has_concat(*operations)) returned = clips;
  else returned = {current};
  if (returned.empty()) return Error{"media.edit did not produce output"};
  ZARVO_TRY_ASSIGN(std::vector<MediaAssetRecord> assets, record_media_edit_outputs(state, returned, payload, job_id));
  Json outputs = Json::array();
  for (const auto& file : returned) outputs.push_back(file.string());
  Json asset_values = Json::array();
  for (const auto& asset : assets) asset_values.push_back(record_to_value(asset));
  return Json{{"success", true},
              {"jobId", job_id},
              {"sourcePath", source.string()},
              {"outputKind", kind},
              {"outputDir", job_dir.string()},
              {"outputs", outputs},
              {"artifacts", artifacts},
              {"assets", asset_values}};
}

}  // namespace zarvo
