// The transcription client: one audio file to text through an OpenAI-style
// speech-to-text service ("<endpoint>/audio/transcriptions", a multipart
// form sent in process by libcurl), with retries of transient failures and a
// reader for every answer shape such services give (plain text, SRT or
// WebVTT, JSON with a text member, nested data or timed segments).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct TranscriptionSettings {
  std::string endpoint;
  std::string model;
  std::optional<std::string> api_key;
  // A key that belongs to the official service may go only to its origin
  // (`url_origin`); none for a key the person configured.
  std::optional<std::string> key_origin;
};

// The transcription route's source, else the settings "transcription_endpoint"
// / "api_endpoint", "transcription_model" and "transcription_key" /
// "api_key"; none without an endpoint or a model.
std::optional<TranscriptionSettings> resolve_transcription_settings(const Json& settings);

struct TranscriptionRequest {
  TranscriptionSettings service;
  // The sound or video sent, read from this descriptor: the file the caller
  // opened and judged, kept open by it until the request ends.
  int audio_fd = -1;
  std::string mime_type;
  std::optional<std::string> response_format;
  std::optional<std::string> expected_format;
  // The pauses after a retryable failure of attempts 1 and 2.
  std::chrono::milliseconds first_pause{1000};
  std::chrono::milliseconds second_pause{3000};
  // One attempt's time limit; a reply longer than kMaxTranscriptionReplyBytes
  // fails the attempt.
  std::chrono::milliseconds attempt_time_limit{std::chrono::minutes(20)};
  // The name the file part carries (a service reads the format from its
  // extension).
  std::string file_name;
};

inline constexpr size_t kMaxTranscriptionReplyBytes = size_t{16} << 20;

// The error of a request the program's end stopped (`stop_file_uploads`).
inline constexpr const char* kTranscriptionStoppedText = "程序退出时转写已停止";

// The transcript (trimmed; a subtitle document built from segments as
// built), or the error text of the last of at most three attempts.
Result<std::string> request_transcription(const TranscriptionRequest& request);

// What the answer-reading steps are, for tests of their table.
bool is_retryable_transcription_error(std::string_view error);
// The transcript read from a 2xx body in the reading format.
Result<std::string> read_transcription_body(const std::string& body, const std::string& reading_format);

// A subtitle time: hours (two digits at least), minutes, seconds, then
// `separator` ("," in SRT, "." in WebVTT) and milliseconds; negative as 0.
std::string vtt_timestamp(double seconds, char separator);

}  // namespace zarvo
