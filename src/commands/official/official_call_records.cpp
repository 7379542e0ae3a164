// The account's usage (call) records: fetched from the service's usage log,
// found in an answer of any known shape and brought into one record form.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "commands/official/official_records.h"
#include "commands/official/official_refresh.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"

namespace zarvo {

namespace {

constexpr char kUnrecognisedRecords[] = "官方调用记录接口返回了无法识别的数据结构";

std::string first_text_member(const Json& entry, std::initializer_list<std::string_view> keys,
                              std::string_view fallback) {
  if (auto text = first_payload_text(entry, keys)) return *text;
  return std::string(fallback);
}

const Json* first_present_member(const Json& entry, std::initializer_list<std::string_view> keys) {
  for (auto key : keys)
    if (const Json* member = find_member(entry, key)) return member;
  return nullptr;
}

// The first member present decides, even when it holds nothing usable.
double first_present_number(const Json& entry, std::initializer_list<std::string_view> keys) {
  const Json* member = first_present_member(entry, keys);
  if (!member || !(member->is_number() || member->is_string())) return 0.0;
  double value = json_decimal_number(*member).value_or(0.0);
  return std::isfinite(value) ? value : 0.0;
}

std::string record_time_text(const Json& entry) {
  const Json* member = first_present_member(entry, {"created_at", "createdAt", "time", "timestamp"});
  if (member && member->is_string() && !is_blank(member->get_ref<const std::string&>()))
    return trim_text(member->get_ref<const std::string&>());
  if (member && member->is_number()) {
    if (auto millis = parse_datetime_text(member))
      if (auto text = millis_to_rfc3339(*millis)) {
        if (ends_with(*text, "Z")) text->replace(text->size() - 1, 1, "+00:00");
        return *text;
      }
  }
  return now_millis_text();
}

}  // namespace

std::optional<double> json_decimal_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  std::string text = trim_text(value.get_ref<const std::string&>());
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  double number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

void extract_call_record_items(const Json& value, std::vector<Json>& items) {
  if (value.is_array()) {
    items.insert(items.end(), value.begin(), value.end());
    return;
  }
  if (!value.is_object()) return;
  for (const char* key : {"items", "records", "usage_records", "call_records", "inference_records", "logs", "list",
                          "data", "transactions", "recent_records"}) {
    auto it = value.find(key);
    if (it != value.end() && (it->is_array() || it->is_object())) extract_call_record_items(*it, items);
  }
}

Json normalize_call_record(const Json& entry, size_t position) {
  Json record = Json::object();
  record["id"] =
      first_text_member(entry, {"id", "record_id", "log_id", "request_id"}, "record_" + std::to_string(position));
  record["model"] = first_text_member(entry, {"model", "model_name", "modelId"}, "-");
  record["endpoint"] = first_text_member(entry, {"endpoint", "path", "api", "method"}, "-");
  record["tokens"] = first_present_number(entry, {"total_tokens", "tokens", "token", "usage_tokens"});
  record["points"] = first_present_number(entry, {"points", "points_cost", "cost_points", "cost"});
  record["status"] = first_text_member(entry, {"status", "state"}, "success");
  record["createdAt"] = record_time_text(entry);
  record["raw"] = entry;
  return record;
}

std::vector<Json> normalize_call_records(const std::vector<Json>& entries) {
  std::vector<Json> records;
  std::set<std::string> seen;
  size_t position = 0;
  for (const Json& entry : entries) {
    if (!entry.is_object()) continue;
    Json record = normalize_call_record(entry, position++);
    if (!seen.insert(record["id"].get<std::string>()).second) continue;
    records.push_back(std::move(record));
  }
  std::stable_sort(records.begin(), records.end(), call_record_newer_first);
  if (records.size() > kCallRecordLimit) records.resize(kCallRecordLimit);
  return records;
}

Result<std::vector<Json>> fetch_official_call_records(AppState& state, Json& settings,
                                                      std::optional<uint64_t> expected_generation) {
  std::string path = "/users/me/ai-usage-logs?limit=" + std::to_string(kCallRecordLimit) + "&page=1";
  ZARVO_TRY_ASSIGN(Json answer, official_request_with_refresh(state, settings, "GET", path, std::nullopt, true,
                                                              expected_generation));
  std::vector<Json> items;
  extract_call_record_items(unwrap_response_data(answer), items);
  std::vector<Json> records = normalize_call_records(items);
  if (records.empty()) return Error{kUnrecognisedRecords};
  return records;
}

}  // namespace zarvo
