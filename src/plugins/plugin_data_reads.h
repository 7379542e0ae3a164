// The plugin data reads: one of the twelve data sources read for a plugin
// whose manifest declares the source family's capability. Every read is
// read-only and answers one JSON value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/result.h"
#include "json/json_write.h"
#include "plugins/plugin_manifest_records.h"
#include "records/record.h"

namespace zarvo {

struct AppState;

// The payload of "plugins:read-data": an object, or a list of two to five
// items in the members' order (the missing trailing ones absent).
struct QuendaPluginReadDataRequest {
  std::string plugin_id;
  std::string source;
  std::optional<uint64_t> limit;
  std::optional<std::string> kind;
  std::optional<std::string> query;

  static constexpr std::string_view record_name = "QuendaPluginReadDataRequest";
  template <class Self = QuendaPluginReadDataRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("pluginId", &Self::plugin_id), field("source", &Self::source),
                      field("limit", &Self::limit, kDefault), field("kind", &Self::kind, kDefault),
                      field("query", &Self::query, kDefault)};
  }
};

// A requested limit brought into 1..20 (4 when none is given).
uint64_t plugin_read_limit(std::optional<uint64_t> limit);

// `limit` is already within 1..20.
Result<Json> read_plugin_data(AppState& state, const RawQuendaPluginManifest& manifest, const std::string& source,
                              uint64_t limit, const std::optional<std::string>& kind,
                              const std::optional<std::string>& query);

// The node timestamp "manuscripts.recent" sorts by: `updatedAt`, else
// `createdAt` when `updatedAt` is absent, as a signed 64-bit integer (0 when
// it is none).
int64_t manuscript_node_timestamp(const Json& node);

}  // namespace zarvo
