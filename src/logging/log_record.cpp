// Build description and the line form of log records.
#include "logging/log_record.h"

namespace zarvo {

BuildInfo current_build_info() {
  BuildInfo info;
  info.app_version = "2.2.7";
  info.platform = "linux";
  info.channel = "release";
  info.build_type = "gtk";
  return info;
}

BuildInfo clone_build_info(const BuildInfo& info) { return info; }

std::string log_record_line(const AppLogRecord& record) {
  std::string out;
  Codec<AppLogRecord>::write_compact(out, record);
  return out;
}

std::string_view log_channel_of(LogSource source) {
  switch (source) {
    case LogSource::kHost:
    case LogSource::kDaemon: return "host";
    case LogSource::kRenderer: return "renderer";
    case LogSource::kCrash: return "crash";
    case LogSource::kUploadQueue: return "upload-queue";
  }
  return "host";
}

}  // namespace zarvo
