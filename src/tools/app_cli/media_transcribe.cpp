// The media transcription action: the sound extracted by ffmpeg (through the
// CLI runtime) as 16 kHz mono WAV, transcribed, written as "transcript.<ext>".
#include <cmath>

#include "ai_model_manager/route_resolution.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "file_refs/opened_files.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "media_providers/transcription_client.h"
#include "official_support/official_realm.h"
#include "tools/app_cli/media_actions.h"
#include "tools/app_cli/media_staging.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// What a transcription reads from its payload. The source and the output
// folder are taken trimmed; a source of another type is told apart from an
// empty one.
struct MediaTranscribeRequest {
  std::optional<Json> source_path;  // "sourcePath", else "path"
  std::optional<Json> tool_path;
  std::optional<std::string> format;  // "format", else "responseFormat"
  Json output;                        // {"directory"}, before "outputDirectory"
  std::optional<std::string> output_directory;
  std::optional<std::string> language;

  static constexpr std::string_view record_name = "MediaTranscribeRequest";
  static constexpr bool record_defaults = true;
  template <class Self = MediaTranscribeRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("sourcePath", &Self::source_path, kDefault, "path"),  field("toolPath", &Self::tool_path),
                      field("format", &Self::format, kDefault, "responseFormat"), field("output", &Self::output),
                      field("outputDirectory", &Self::output_directory),          field("language", &Self::language)};
  }
};

MediaTranscribeRequest read_transcribe_request(const Json& payload) {
  return read_lenient_payload<MediaTranscribeRequest>(payload);
}

Result<std::string> transcribe_source_text(const MediaTranscribeRequest& request) {
  const std::optional<Json>& value = request.source_path ? request.source_path : request.tool_path;
  if (!value || !value->is_string()) return Error{"media.transcribe requires sourcePath", ErrorKind::InvalidInput};
  std::string text = trim_text(value->get_ref<const std::string&>());
  if (text.empty()) return Error{"media.transcribe requires a non-empty sourcePath", ErrorKind::InvalidInput};
  return text;
}

// The nested folder when the output object names one (whatever it holds),
// else the flat one.
std::optional<std::string> transcribe_output_directory(const MediaTranscribeRequest& request) {
  if (const Json* nested = find_member(request.output, "directory")) return json_self_text(*nested);
  return request.output_directory;
}

bool is_sentence_end(std::string_view ch) {
  return ch == "!" || ch == "." || ch == ";" || ch == "?" || ch == "！" || ch == "；" || ch == "？" || ch == "。";
}

// The sound in the job folder; the input staged for it goes once ffmpeg has
// run, whatever way that ends.
Result<std::string> extract_audio(AppState& state, const std::optional<std::string>& session_id, const fs::path& source,
                                  const HeldFolder& job_folder, const ReferenceFileGate& gate) {
  const fs::path& job_dir = job_folder.path();
  fs::path output = job_dir / ("audio-" + std::to_string(std::max<int64_t>(now_millis(), 0)) + ".wav");
  MediaJobStaging staging(job_folder);
  ZARVO_TRY_ASSIGN(fs::path input, stage_media_input(staging, source, gate));
  Status ran = run_media_ffmpeg(state, session_id, "media-transcribe", job_dir, output,
                                {"-y", "-i", input.string(), "-vn", "-ac", "1", "-ar", "16000", "-acodec", "pcm_s16le",
                                 output.string()});
  if (!ran.ok()) {
    std::string text = ran.error();
    // The runner's own "ffmpeg failed: " lead gives way to this action's.
    if (text.rfind("ffmpeg failed: ", 0) == 0) text = "ffmpeg audio extraction failed: " + text.substr(15);
    return Error{text, ran.error_kind()};
  }
  return output.string();
}

}  // namespace

TranscriptFormat transcription_output_format(const Json& payload) {
  std::optional<std::string> format = read_transcribe_request(payload).format;
  std::string key = format ? text_ascii_lower(*format) : "";
  if (key == "txt" || key == "text") return {"text", "txt", false};
  if (key == "json") return {"json", "json", false};
  if (key == "verbose_json" || key == "verbose-json") return {"verbose_json", "json", false};
  if (key == "vtt" || key == "webvtt") return {"vtt", "vtt", true};
  return {"srt", "srt", true};
}

Result<std::string> estimated_subtitle_cues(std::string_view text, std::optional<uintmax_t> wav_size,
                                            const std::string& format) {
  double length = wav_size && *wav_size > 44 ? double(*wav_size - 44) / 32000.0 : 0.0;
  std::string trimmed = trim_text(text);
  if (trimmed.empty()) return Error{"转写接口只返回了空文本，无法生成字幕"};
  std::string lower = text_ascii_lower(trimmed);
  for (const char* whole : {"bad gateway", "gateway timeout", "upstream timeout", "service unavailable"})
    if (lower == whole) return Error{"转写接口上游错误：" + trimmed};
  for (const char* part :
       {"502 bad gateway", "503 service unavailable", "504 gateway timeout", "upstream request timeout"})
    if (lower.find(part) != std::string::npos) return Error{"转写接口上游错误：" + trimmed};
  if (text_char_count(trimmed) < 2) return Error{"转写接口返回内容过短，无法生成字幕"};
  std::string normalized = join_texts(
      [&] {
        std::vector<std::string> words;
        for (auto word : split_ascii_words(trimmed)) words.emplace_back(word);
        return words;
      }(),
      " ");
  std::vector<std::string> cues;
  std::string piece;
  size_t piece_chars = 0;
  for (size_t pos = 0; pos < normalized.size();) {
    size_t len = text_char_length_at(normalized, pos);
    std::string_view ch(normalized.data() + pos, len);
    piece.append(ch);
    ++piece_chars;
    pos += len;
    if (piece_chars > 31 || (is_sentence_end(ch) && piece_chars >= 12)) {
      std::string cue = trim_text(piece);
      if (!cue.empty()) cues.push_back(cue);
      piece.clear();
      piece_chars = 0;
    }
  }
  if (std::string rest = trim_text(piece); !rest.empty()) cues.push_back(rest);
  if (cues.empty()) return Error{"转写接口只返回了空文本，无法生成字幕"};
  double n = static_cast<double>(cues.size());
  double total = std::max(n * 1.2, length);
  double step = total / n;
  char separator = format == "vtt" ? '.' : ',';
  std::string doc = format == "vtt" ? "WEBVTT\n\n" : "";
  for (size_t i = 0; i < cues.size(); ++i) {
    double start = double(i) * step;
    double end = i + 1 == cues.size() ? total : double(i + 1) * step;
    if (end < start + 0.5) end = start + 0.5;
    if (format != "vtt") doc += std::to_string(i + 1) + "\n";
    doc += vtt_timestamp(start, separator) + " --> " + vtt_timestamp(end, separator) + "\n" + cues[i] + "\n\n";
  }
  return doc;
}

namespace {

// The extracted sound, opened in its job folder (no link leading out of it)
// and sent from that descriptor under its own file name.
TranscriptionRequest audio_request(const TranscriptionSettings& service, const OpenedFile& wav,
                                   const std::string& format) {
  TranscriptionRequest request{service, wav.file.fd, "audio/wav", format, format};
  request.file_name = wav.real_path.filename().string();
  return request;
}

}  // namespace

Result<std::pair<std::string, std::string>> transcribe_media_audio(const TranscriptionSettings& service,
                                                                   const OpenedFile& wav, const std::string& format) {
  TranscriptionRequest request = audio_request(service, wav, format);
  auto first = request_transcription(request);
  if (first.ok()) return std::pair{*first, std::string("provider")};
  request.response_format = "verbose_json";
  auto second = request_transcription(request);
  if (second.ok()) return std::pair{*second, std::string("segments")};
  request.response_format.reset();
  request.expected_format = "text";
  auto third = request_transcription(request);
  if (!third.ok())
    return Error{"无法生成字幕：" + format + ": " + first.error() + "；verbose_json: " + second.error() +
                 "；text: " + third.error()};
  ZARVO_TRY_ASSIGN(std::string doc, estimated_subtitle_cues(*third, std::optional<uintmax_t>(wav.size), format));
  return std::pair{doc, std::string("estimated")};
}

Result<Json> run_media_transcribe(AppState& state, const std::optional<std::string>& session_id, const Json& payload) {
  MediaTranscribeRequest request = read_transcribe_request(payload);
  ZARVO_TRY_ASSIGN(std::string source_text, transcribe_source_text(request));
  ReferenceFileGate gate = media_action_gate(state);
  ZARVO_TRY_ASSIGN(fs::path source, resolve_media_action_source(state, source_text, "media.transcribe", gate));
  TranscriptFormat format = transcription_output_format(payload);
  ZARVO_TRY_ASSIGN(Json settings, with_store(state, [](const AppStore& store) { return store_settings(store); }));
  auto service = resolve_transcription_settings(settings);
  if (!service) return Error{"未配置音频转写服务，请先在设置中填写 transcription endpoint/model。"};
  if (format.name == "srt") {
    bool official = is_official_request_url(settings, service->endpoint);
    if (!official)
      if (auto route = resolve_route_model_config(settings, ModelRouteScope::Transcription, nullptr))
        official = route->is_official;
    if (official) service->model = "fun-asr";
  }
  std::string job_id = timestamped_id("media-transcribe-job");
  ZARVO_TRY_ASSIGN(HeldFolder base, media_job_base(state, gate, transcribe_output_directory(request),
                                                   fs::path(".zarvo") / "media-transcripts"));
  ZARVO_TRY_ASSIGN(HeldFolder job_folder, make_media_job_folder(base, job_id));
  const fs::path job_dir = job_folder.path();
  ZARVO_TRY_ASSIGN(std::string wav, extract_audio(state, session_id, source, job_folder, gate));
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> sound, open_file_beneath(wav, {job_dir}));
  if (!sound) return Error{"ffmpeg audio extraction left no sound file: " + wav};
  std::string content;
  std::string timing = "provider";
  if (format.subtitles) {
    ZARVO_TRY_ASSIGN(auto result, transcribe_media_audio(*service, *sound, format.name));
    content = std::move(result.first);
    timing = std::move(result.second);
  } else {
    ZARVO_TRY_ASSIGN(content, request_transcription(audio_request(*service, *sound, format.name)));
  }
  const std::string transcript_name = "transcript." + format.extension;
  ZARVO_TRY_STATUS(job_folder.write_file(transcript_name, content, 0644, false));
  const fs::path transcript = job_dir / transcript_name;
  const std::optional<std::string>& language = request.language;
  return Json{{"success", true},
              {"jobId", job_id},
              {"sourcePath", source.string()},
              {"audioPath", wav},
              {"format", format.name},
              {"language", language ? Json(*language) : Json(nullptr)},
              {"subtitlePath", transcript.string()},
              {"transcriptPath", transcript.string()},
              {"outputDir", job_dir.string()},
              {"contentPreview", std::string(text_char_prefix(content, 4000))},
              {"contentChars", text_char_count(content)},
              {"timingMode", timing},
              {"modelName", service->model}};
}

}  // namespace zarvo
