// The records of the session bundles: the bundle of one session (the whole
// conversation as last sent to the model), its summary and the bundle index
// {"sessions": [...]}. Every key may be missing; a plain text refuses null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct SessionRuntimeBundle {
  std::string session_id;
  std::string created_at;
  std::string protocol;
  std::string runtime_mode;
  std::optional<std::string> model_name;
  int64_t message_count = 0;
  std::string updated_at;
  std::vector<Json> messages;

  bool operator==(const SessionRuntimeBundle&) const = default;

  static constexpr std::string_view record_name = "SessionRuntimeBundle";
  static constexpr bool record_defaults = true;
  template <class Self = SessionRuntimeBundle>
  static constexpr auto record_fields() {
    return std::tuple{
        field("sessionId", &Self::session_id), field("createdAt", &Self::created_at),
        field("protocol", &Self::protocol),    field("runtimeMode", &Self::runtime_mode),
        field("modelName", &Self::model_name), field("messageCount", &Self::message_count),
        field("updatedAt", &Self::updated_at), field("messages", &Self::messages),
    };
  }
};

struct SessionRuntimeBundleMeta {
  std::string session_id;
  std::string created_at;
  std::string updated_at;
  std::string protocol;
  std::string runtime_mode;
  std::optional<std::string> model_name;
  std::string summary;
  int64_t message_count = 0;

  bool operator==(const SessionRuntimeBundleMeta&) const = default;

  static constexpr std::string_view record_name = "SessionRuntimeBundleMeta";
  static constexpr bool record_defaults = true;
  template <class Self = SessionRuntimeBundleMeta>
  static constexpr auto record_fields() {
    return std::tuple{
        field("sessionId", &Self::session_id),     field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),     field("protocol", &Self::protocol),
        field("runtimeMode", &Self::runtime_mode), field("modelName", &Self::model_name),
        field("summary", &Self::summary),          field("messageCount", &Self::message_count),
    };
  }
};

// "session-bundles/index.json".
struct SessionRuntimeBundleIndex {
  std::vector<SessionRuntimeBundleMeta> sessions;

  bool operator==(const SessionRuntimeBundleIndex&) const = default;

  static constexpr std::string_view record_name = "SessionRuntimeBundleIndex";
  static constexpr bool record_defaults = true;
  template <class Self = SessionRuntimeBundleIndex>
  static constexpr auto record_fields() {
    return std::tuple{field("sessions", &Self::sessions)};
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<SessionRuntimeBundle>;
extern template struct Codec<SessionRuntimeBundleMeta>;
extern template struct Codec<SessionRuntimeBundleIndex>;

}  // namespace zarvo
