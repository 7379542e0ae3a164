// What a media edit reads from its payload: the source, the operations, the
// output folder and kind, and the texts its assets are recorded with. Texts
// are kept as handed in (a type is compared exactly, a path may hold
// blanks), so they are read as JSON values and taken only when they are
// non-empty JSON strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

struct MediaEditRequest {
  std::optional<Json> source_path;  // "sourcePath", else "path"
  std::optional<Json> tool_path;
  Json operations;
  Json output;  // {"directory", "kind"}, before the flat keys
  std::optional<Json> output_directory;
  std::optional<Json> output_kind;
  std::optional<Json> intent_summary;
  std::optional<Json> instruction;

  static constexpr std::string_view record_name = "MediaEditRequest";
  static constexpr bool record_defaults = true;
  template <class Self = MediaEditRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("sourcePath", &Self::source_path, kDefault, "path"),
                      field("toolPath", &Self::tool_path),
                      field("operations", &Self::operations),
                      field("output", &Self::output),
                      field("outputDirectory", &Self::output_directory),
                      field("outputKind", &Self::output_kind),
                      field("intentSummary", &Self::intent_summary),
                      field("instruction", &Self::instruction)};
  }
};

// One operation of the edit; each kind reads the members it needs.
struct MediaEditOperation {
  std::optional<Json> type;
  std::optional<Json> input_path;
  int64_t start_ms = 0;                // trim: "startMs", else "start"
  std::optional<int64_t> duration_ms;  // trim: "durationMs", else "duration"
  std::optional<Json> label;           // trim
  std::vector<Json> input_paths;       // concat
  int64_t width = 0;                   // crop_scale
  int64_t height = 0;
  int64_t x = 0;
  int64_t y = 0;
  int64_t target_width = 0;        // "targetWidth", else "outputWidth"
  int64_t target_height = 0;       // "targetHeight", else "outputHeight"
  double speed = 1.0;              // speed
  std::optional<Json> audio_path;  // replace_audio

  static constexpr std::string_view record_name = "MediaEditOperation";
  static constexpr bool record_defaults = true;
  template <class Self = MediaEditOperation>
  static constexpr auto record_fields() {
    return std::tuple{field("type", &Self::type),
                      field("inputPath", &Self::input_path),
                      field("startMs", &Self::start_ms, kDefault, "start"),
                      field("durationMs", &Self::duration_ms, kDefault, "duration"),
                      field("label", &Self::label),
                      field("inputPaths", &Self::input_paths),
                      field("width", &Self::width),
                      field("height", &Self::height),
                      field("x", &Self::x),
                      field("y", &Self::y),
                      field("targetWidth", &Self::target_width, kDefault, "outputWidth"),
                      field("targetHeight", &Self::target_height, kDefault, "outputHeight"),
                      field("speed", &Self::speed),
                      field("audioPath", &Self::audio_path)};
  }
};

// The value when it is a non-empty JSON string, as it stands.
std::optional<std::string> media_edit_text(const std::optional<Json>& value);

MediaEditRequest read_media_edit_request(const Json& payload);
MediaEditOperation read_media_edit_operation(const Json& operation);

// The source text: "media.edit requires sourcePath" when it is missing or no
// text, "media.edit requires a non-empty sourcePath" when empty (both
// invalid input).
Result<std::string> media_edit_source_text(const MediaEditRequest& request);
// The output folder or kind: the nested `output` member when that object
// holds the key (whatever its value), else the flat one.
std::optional<std::string> media_edit_output_directory(const MediaEditRequest& request);
// "auto" when absent, not a text or empty; else lower-cased.
std::string media_edit_output_kind(const MediaEditRequest& request);
// The first of "instruction" and "intentSummary" that is a text, even an
// empty one.
std::optional<std::string> media_edit_prompt(const MediaEditRequest& request);

}  // namespace zarvo
