// The six media edit operations, one builder each.
#include "tools/app_cli/media_edit_steps.h"

#include <array>
#include <cstdio>

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "tools/app_cli/media_actions.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kEncodeTail{"-c:v", "libx264", "-preset",   "veryfast",
                                           "-c:a", "aac",     "-movflags", "+faststart"};

std::string seconds_text(int64_t millis) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(millis) / 1000.0);
  return buffer;
}

std::vector<std::string> encoded_into(std::vector<std::string> args, const fs::path& out) {
  args.insert(args.end(), kEncodeTail.begin(), kEncodeTail.end());
  args.push_back(out.string());
  return args;
}

// The operation's `inputPath`, else the current file.
fs::path step_input(const MediaEditOperation& operation, const MediaEditStepContext& context) {
  if (auto text = media_edit_text(operation.input_path)) return fs::path(*text);
  return context.progress->current;
}

fs::path output_of(const MediaEditStepContext& context, std::string_view word) {
  return media_edit_step_output_path(context.job_dir, context.index, word, std::nullopt);
}

Json source_artifact(std::string_view type, const fs::path& out, const fs::path& input) {
  return Json{{"type", type}, {"path", out.string()}, {"sourcePath", input.string()}};
}

// A trim cuts from the source, not from the current file.
Result<MediaEditStep> build_trim(const MediaEditOperation& operation, const MediaEditStepContext& context) {
  fs::path input = media_edit_text(operation.input_path) ? fs::path(*media_edit_text(operation.input_path))
                                                         : context.progress->source;
  ZARVO_TRY_ASSIGN(std::string in, context.stage(input));
  std::optional<std::string> label;
  if (operation.label && operation.label->is_string()) label = operation.label->get<std::string>();
  fs::path out = media_edit_step_output_path(context.job_dir, context.index, "trim", label);
  std::vector<std::string> args{"-y"};
  if (operation.start_ms > 0) args.insert(args.end(), {"-ss", seconds_text(operation.start_ms)});
  args.insert(args.end(), {"-i", in});
  if (operation.duration_ms && *operation.duration_ms >= 1)
    args.insert(args.end(), {"-t", seconds_text(*operation.duration_ms)});
  Json artifact{{"type", "trim"},
                {"path", out.string()},
                {"sourcePath", input.string()},
                {"startMs", operation.start_ms},
                {"durationMs", operation.duration_ms ? Json(*operation.duration_ms) : Json(nullptr)},
                {"label", operation.label.value_or(Json(nullptr))}};
  return MediaEditStep{out, encoded_into(std::move(args), out), std::move(artifact), MediaEditClips::kAppend};
}

// The listed inputs, else the clips, else the current file; one input is
// taken as it stands.
Result<MediaEditStep> build_concat(const MediaEditOperation& operation, const MediaEditStepContext& context) {
  std::vector<fs::path> inputs;
  for (const Json& item : operation.input_paths)
    if (auto text = media_edit_text(item)) inputs.emplace_back(*text);
  if (inputs.empty()) inputs = context.progress->clips;
  if (inputs.empty()) inputs = {context.progress->current};
  for (const auto& input : inputs) ZARVO_TRY_STATUS(context.admit(input));
  if (inputs.size() == 1) return MediaEditStep{inputs.front(), {}, Json(nullptr), MediaEditClips::kKeep};
  fs::path out = output_of(context, "concat");
  std::vector<std::string> args{"-y"};
  std::string filter;
  Json listed = Json::array();
  for (size_t k = 0; k < inputs.size(); ++k) {
    ZARVO_TRY_ASSIGN(std::string in, context.stage(inputs[k]));
    args.insert(args.end(), {"-i", in});
    filter += "[" + std::to_string(k) + ":v:0][" + std::to_string(k) + ":a:0]";
    listed.push_back(inputs[k].string());
  }
  filter += "concat=n=" + std::to_string(inputs.size()) + ":v=1:a=1[v][a]";
  args.insert(args.end(), {"-filter_complex", filter, "-map", "[v]", "-map", "[a]", "-pix_fmt", "yuv420p"});
  Json artifact{{"type", "concat"}, {"path", out.string()}, {"inputs", std::move(listed)}};
  return MediaEditStep{out, encoded_into(std::move(args), out), std::move(artifact), MediaEditClips::kReplace};
}

Result<MediaEditStep> build_crop_scale(const MediaEditOperation& operation, const MediaEditStepContext& context) {
  fs::path input = step_input(operation, context);
  ZARVO_TRY_ASSIGN(std::string in, context.stage(input));
  std::vector<std::string> filters;
  if (operation.width >= 1 && operation.height >= 1)
    filters.push_back("crop=" + std::to_string(operation.width) + ":" + std::to_string(operation.height) + ":" +
                      std::to_string(operation.x) + ":" + std::to_string(operation.y));
  if (operation.target_width > 0 && operation.target_height > 0)
    filters.push_back("scale=" + std::to_string(operation.target_width) + ":" +
                      std::to_string(operation.target_height));
  if (filters.empty()) return Error{"crop_scale requires crop or target dimensions", ErrorKind::InvalidInput};
  fs::path out = output_of(context, "crop-scale");
  return MediaEditStep{out, encoded_into({"-y", "-i", in, "-vf", join_texts(filters, ",")}, out),
                       source_artifact("crop_scale", out, input)};
}

Result<MediaEditStep> build_speed(const MediaEditOperation& operation, const MediaEditStepContext& context) {
  fs::path input = step_input(operation, context);
  ZARVO_TRY_ASSIGN(std::string in, context.stage(input));
  if (operation.speed <= 0) return Error{"speed must be greater than 0", ErrorKind::InvalidInput};
  char filter[64];
  std::snprintf(filter, sizeof filter, "setpts=%.6f*PTS", 1.0 / operation.speed);
  fs::path out = output_of(context, "speed");
  Json artifact = source_artifact("speed", out, input);
  artifact["speed"] = operation.speed;
  return MediaEditStep{out,
                       {"-y", "-i", in, "-filter:v", filter, "-an", "-c:v", "libx264", "-movflags", "+faststart",
                        out.string()},
                       std::move(artifact)};
}

Result<MediaEditStep> build_mute(const MediaEditOperation& operation, const MediaEditStepContext& context) {
  fs::path input = step_input(operation, context);
  ZARVO_TRY_ASSIGN(std::string in, context.stage(input));
  fs::path out = output_of(context, "mute");
  return MediaEditStep{out,
                       {"-y", "-i", in, "-an", "-c:v", "libx264", "-movflags", "+faststart", out.string()},
                       source_artifact("mute", out, input)};
}

Result<MediaEditStep> build_replace_audio(const MediaEditOperation& operation, const MediaEditStepContext& context) {
  fs::path input = step_input(operation, context);
  std::optional<std::string> audio = media_edit_text(operation.audio_path);
  if (!audio) return Error{"replace_audio requires audioPath", ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(std::string in, context.stage(input));
  ZARVO_TRY_ASSIGN(std::string audio_in, context.stage(fs::path(*audio)));
  fs::path out = output_of(context, "replace-audio");
  Json artifact = source_artifact("replace_audio", out, input);
  artifact["audioPath"] = *audio;
  return MediaEditStep{out,
                       {"-y", "-i", in, "-i", audio_in, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac",
                        "-shortest", "-movflags", "+faststart", out.string()},
                       std::move(artifact)};
}

struct MediaEditOperationKind {
  std::string_view type;
  MediaEditStepBuilder build;
};

constexpr std::array<MediaEditOperationKind, 6> kOperations{{
    {"trim", build_trim},
    {"concat", build_concat},
    {"crop_scale", build_crop_scale},
    {"speed", build_speed},
    {"mute", build_mute},
    {"replace_audio", build_replace_audio},
}};

}  // namespace

MediaEditStepBuilder media_edit_step_builder(std::string_view type) {
  for (const MediaEditOperationKind& kind : kOperations)
    if (kind.type == type) return kind.build;
  return nullptr;
}

void apply_media_edit_step(MediaEditProgress& progress, const MediaEditStep& step) {
  progress.current = step.output;
  if (step.clips == MediaEditClips::kAppend) progress.clips.push_back(step.output);
  if (step.clips == MediaEditClips::kReplace) progress.clips = {step.output};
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

}  // namespace zarvo
