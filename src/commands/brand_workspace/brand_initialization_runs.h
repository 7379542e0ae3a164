// The records of one brand initialization analysis in the store: its runtime
// task and hidden chat session, the outcome of the agent's turn, and the
// session archived after a success. Each runs in one hold of the store lock.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

struct BrandInitializationSession {
  std::string task_id;
  std::string session_id;
};

// The name of a brand's analysis, its session's and its run's:
// "品牌初始化分析 · <brand>".
std::string brand_initialization_title(const std::string& brand_name);

Result<BrandInitializationSession> start_brand_initialization_session(AppState& state, const IntentRoute& route,
                                                                      const std::string& brand_name,
                                                                      const Json& task_metadata);
Status record_brand_initialization_result(AppState& state, const std::string& task_id, const std::string& status,
                                          const std::string& phase, const std::string& status_text,
                                          const std::optional<std::string>& last_error,
                                          const std::optional<Json>& metadata_patch);
Status archive_brand_initialization_session(AppState& state, const std::string& session_id);

}  // namespace zarvo
