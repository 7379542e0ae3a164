// AppLogRecord: one structured log entry, written as one compact JSON line of
// a log file, and its parts (level, source, privacy class, build description).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace zarvo {

enum class LogLevel { kTrace, kDebug, kInfo, kWarn, kError };
constexpr std::array<std::string_view, 5> variant_names(LogLevel) {
  return {"trace", "debug", "info", "warn", "error"};
}

enum class LogSource { kHost, kRenderer, kDaemon, kCrash, kUploadQueue };
constexpr std::array<std::string_view, 5> variant_names(LogSource) {
  return {"host", "renderer", "daemon", "crash", "upload_queue"};
}

enum class LogPrivacy { kLocal, kUploadRedacted };
constexpr std::array<std::string_view, 2> variant_names(LogPrivacy) { return {"local", "uploadredacted"}; }

struct BuildInfo {
  std::string app_version;
  std::string platform;
  std::string channel;
  std::string build_type;
  std::optional<std::string> git_commit;

  bool operator==(const BuildInfo&) const = default;

  static constexpr std::string_view record_name = "BuildInfo";
  template <class Self = BuildInfo>
  static constexpr auto record_fields() {
    return std::tuple{
        field("appVersion", &Self::app_version), field("platform", &Self::platform),
        field("channel", &Self::channel),        field("buildType", &Self::build_type),
        field("gitCommit", &Self::git_commit),
    };
  }
};

struct AppLogRecord {
  std::string ts;
  LogLevel level = LogLevel::kInfo;
  LogSource source = LogSource::kHost;
  std::string category;
  std::string event;
  std::string message;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> runtime_mode;
  std::optional<std::string> provider;
  std::optional<std::string> model;
  std::optional<std::string> endpoint;
  std::optional<std::string> transport;
  std::optional<uint16_t> http_status;
  std::optional<bool> retryable;
  // Free details; unset (never JSON null) when there are none.
  std::optional<Json> fields;
  BuildInfo build;
  LogPrivacy privacy = LogPrivacy::kLocal;

  static constexpr std::string_view record_name = "AppLogRecord";
  template <class Self = AppLogRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("ts", &Self::ts),
        field("level", &Self::level),
        field("source", &Self::source),
        field("category", &Self::category),
        field("event", &Self::event),
        field("message", &Self::message),
        field("sessionId", &Self::session_id, kOmitUnset),
        field("taskId", &Self::task_id, kOmitUnset),
        field("runtimeMode", &Self::runtime_mode, kOmitUnset),
        field("provider", &Self::provider, kOmitUnset),
        field("model", &Self::model, kOmitUnset),
        field("endpoint", &Self::endpoint, kOmitUnset),
        field("transport", &Self::transport, kOmitUnset),
        field("httpStatus", &Self::http_status, kOmitUnset),
        field("retryable", &Self::retryable, kOmitUnset),
        field("fields", &Self::fields, kOmitUnset),
        field("build", &Self::build),
        field("privacy", &Self::privacy),
    };
  }
};

// The description of this build.
BuildInfo current_build_info();
BuildInfo clone_build_info(const BuildInfo& info);
// The record as one compact JSON object (no line break).
std::string log_record_line(const AppLogRecord& record);
// The log channel (file stem) of a source: daemon records share "host".
std::string_view log_channel_of(LogSource source);

}  // namespace zarvo
