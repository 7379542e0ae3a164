// The account's points record: one fixed form for whatever a service reply,
// the cached record or the session's user says about the balance.
#include <cmath>

#include "commands/official/official_records.h"
#include "commands/official/official_refresh.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "official_support/json_integer.h"

namespace zarvo {

namespace {

constexpr double kDefaultPointsPerYuan = 100.0;

std::optional<double> first_numeric_member(const Json& value, std::initializer_list<std::string_view> keys) {
  for (auto key : keys)
    if (const Json* member = find_member(value, key))
      if (auto number = json_decimal_number(*member)) return number;
  return std::nullopt;
}

// A number that is not finite cannot be written as JSON; it is null.
Json number_value(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json optional_number(const std::optional<double>& value) { return value ? number_value(*value) : Json(nullptr); }


}  // namespace

std::optional<Json> normalize_points_record(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // An expired-login reply carries an error, never points.
  if (official_token_expired(200, value)) return std::nullopt;

  auto balance = first_numeric_member(value, {"points", "balance", "pointsBalance", "current_points", "currentPoints",
                                              "available_points", "availablePoints"});
  auto earned = first_numeric_member(value, {"total_earned", "totalEarned"});
  auto spent = first_numeric_member(value, {"total_spent", "totalSpent"});
  if (!balance && !earned && !spent) return std::nullopt;

  const Json* pricing_member = find_member(value, "pricing");
  Json pricing_source = pricing_member && pricing_member->is_object() ? *pricing_member : Json::object();
  std::optional<double> per_yuan = first_numeric_member(pricing_source, {"points_per_yuan", "pointsPerYuan"});
  if (!per_yuan) per_yuan = first_numeric_member(value, {"points_per_yuan", "pointsPerYuan"});

  Json pricing = Json::object();
  pricing["unit"] = json_non_empty_string(pricing_source, "unit").value_or("points");
  pricing["rules"] = member_or(pricing_source, "rules", Json::object());
  pricing["text_chat_cost"] = member_or(pricing_source, "text_chat_cost", nullptr);
  pricing["voice_chat_cost"] = member_or(pricing_source, "voice_chat_cost", nullptr);
  pricing["points_per_yuan"] = number_value(per_yuan.value_or(kDefaultPointsPerYuan));

  std::optional<int64_t> refreshed_ms;
  if (const Json* member = find_member(value, "refreshedAtMs")) refreshed_ms = json_to_i64(*member);

  Json record = Json::object();
  Json points = number_value(balance.value_or(0.0));
  for (const char* key : {"points", "balance", "pointsBalance", "currentPoints", "availablePoints"})
    record[key] = points;
  record["totalEarned"] = optional_number(earned);
  record["totalSpent"] = optional_number(spent);
  record["appId"] = text_or_null(json_non_empty_string(value, "app_id"));
  record["userId"] = text_or_null(json_non_empty_string(value, "user_id"));
  record["sourceUpdatedAt"] = text_or_null(first_payload_text(value, {"sourceUpdatedAt", "updated_at", "updatedAt"}));
  // One reading of the clock, so a fresh record's two times agree.
  int64_t now = now_millis();
  record["refreshedAt"] = json_non_empty_string(value, "refreshedAt").value_or(std::to_string(now));
  record["refreshedAtMs"] = refreshed_ms.value_or(now);
  record["pricing"] = std::move(pricing);
  return record;
}

}  // namespace zarvo
