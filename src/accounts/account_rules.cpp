// The shared account rules.
#include "accounts/account_rules.h"

#include <array>
#include <cstdio>
#include <utility>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/siphash13.h"

namespace zarvo {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAliases{{
    {"xhs", "xiaohongshu"},
    {"rednote", "xiaohongshu"},
    {"小红书", "xiaohongshu"},
    {"抖音", "douyin"},
    {"b站", "bilibili"},
    {"哔哩哔哩", "bilibili"},
    {"weixin", "wechat"},
    {"公众号", "wechat"},
    {"快手", "kuaishou"},
    {"twitter", "x"},
}};

std::string id_text(const Json& record) {
  if (!record.is_object()) return {};
  auto it = record.find("id");
  if (it == record.end() || !it->is_string()) return {};
  return trim_text(it->get_ref<const std::string&>());
}

}  // namespace

bool is_account_platform_id(std::string_view platform) {
  if (platform.empty()) return false;
  for (char c : platform)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

Result<std::string> parse_account_platform(std::string_view text) {
  std::string lowered = text_ascii_lower(trim_view(text));
  for (const auto& [alias, id] : kAliases)
    if (lowered == alias) {
      lowered = id;
      break;
    }
  if (!is_account_platform_id(lowered)) return Error{kInvalidPlatform};
  return lowered;
}

Status check_request_platform(const std::optional<std::string>& requested, const std::string& account_platform) {
  if (!requested) return ok_status();
  ZARVO_TRY_ASSIGN(std::string platform, parse_account_platform(*requested));
  if (platform != account_platform) return Error{kPlatformMismatch};
  return ok_status();
}

std::optional<std::string> trim_to_option(const std::optional<std::string>& text) { return trimmed_non_blank(text); }

std::string text_hash_hex(std::string_view text) {
  SipHash13 hash;
  hash.write(text);
  hash.write(std::string_view("\xff", 1));
  char out[17];
  std::snprintf(out, sizeof out, "%llx", static_cast<unsigned long long>(hash.finish()));
  return out;
}

std::string account_id_for(std::string_view platform_text, const std::optional<std::string>& platform_user_id,
                           const std::optional<std::string>& homepage_url, std::string_view now) {
  constexpr std::string_view kPrefix = "account-";
  if (platform_user_id) return std::string(kPrefix) + sanitize_file_name(*platform_user_id, kPrefix.size());
  if (homepage_url) return std::string(kPrefix) + text_hash_hex(*homepage_url);
  return std::string(kPrefix) + text_hash_hex(std::string(platform_text) + ":" + std::string(now));
}

std::string record_date_key(const Json& record) {
  for (std::string_view key : {"updatedAt", "capturedAt", "publishedAt", "createdAt"})
    if (auto text = json_non_empty_string(record, key)) return *text;
  return {};
}

bool newer_record_first(const Json& a, const Json& b) {
  std::string key_a = record_date_key(a);
  std::string key_b = record_date_key(b);
  if (key_a != key_b) return key_a > key_b;
  return id_text(a) > id_text(b);
}

}  // namespace zarvo
