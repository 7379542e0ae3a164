// The memory maintenance status: its stored form and its initial value.
#include "memory/maintenance_status.h"

#include <limits>

#include "app_state/settings_keys.h"
#include "helpers/text_basics.h"
#include "helpers/json_members.h"

namespace zarvo {

namespace {

constexpr const char* kNotRunSummary = "Zarvo memory maintenance has not run yet.";
constexpr const char* kScanNotRunSummary = "Memory maintenance has not run yet.";

Json carried(const Json& previous, const char* key, Json fallback) {
  auto it = previous.is_object() ? previous.find(key) : previous.end();
  return previous.is_object() && it != previous.end() ? *it : fallback;
}

}  // namespace

int64_t maintenance_pending_count(const std::optional<Json>& status) {
  if (!status || !status->is_object()) return 0;
  auto it = status->find("pendingMutations");
  if (it == status->end()) return 0;
  if (it->is_number_unsigned()) {
    uint64_t value = it->get<uint64_t>();
    return value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(value) : 0;
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return 0;
}

Json pending_mutation_status(const Json& previous, int64_t now, const std::string& reason) {
  const int64_t count = maintenance_pending_count(previous) + 1;
  const int64_t delay = count >= 5 ? 900'000 : 5'400'000;
  return Json{{"started", true},
              {"running", false},
              {"lockState", carried(previous, "lockState", "owner")},
              {"blockedBy", carried(previous, "blockedBy", nullptr)},
              {"pendingMutations", count},
              {"lastRunAt", carried(previous, "lastRunAt", nullptr)},
              {"lastScanAt", carried(previous, "lastScanAt", nullptr)},
              {"lastReason", reason},
              {"lastSummary", carried(previous, "lastSummary", kNotRunSummary)},
              {"lastError", carried(previous, "lastError", nullptr)},
              {"nextScheduledAt", now + delay}};
}

Json maintenance_scan_status(const Json& previous, int64_t clock_at_start, int64_t now, const std::string& reply) {
  const int64_t delay = text_char_count(reply) <= 1200 ? 1'200'000 : 300'000;
  return Json{{"started", true},
              {"running", false},
              {"lockState", carried(previous, "lockState", "owner")},
              {"blockedBy", carried(previous, "blockedBy", nullptr)},
              {"pendingMutations", carried(previous, "pendingMutations", 0)},
              {"lastRunAt", carried(previous, "lastRunAt", nullptr)},
              {"lastScanAt", now},
              {"lastReason", "query-after"},
              {"lastSummary", carried(previous, "lastSummary", kScanNotRunSummary)},
              {"lastError", carried(previous, "lastError", nullptr)},
              {"nextScheduledAt", clock_at_start + delay}};
}

Json default_maintenance_status() {
  return Json{{"started", true},       {"running", false},          {"lockState", "owner"},
              {"blockedBy", nullptr},  {"pendingMutations", 0},     {"lastRunAt", nullptr},
              {"lastScanAt", nullptr}, {"lastReason", nullptr},     {"lastSummary", kNotRunSummary},
              {"lastError", nullptr},  {"nextScheduledAt", nullptr}};
}

std::optional<Json> parse_maintenance_status_setting(const Json& settings) {
  auto value = parse_json_setting(settings, settings_key::kMemoryMaintenanceStatus);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

}  // namespace zarvo
