// The records of the creator platform accounts: an account as the catalog
// lists it, the catalog file "catalog.json", and the request bodies of the
// Accounts API. Each declares its keys once; readers and writers come from
// the record layer (a key twice, null in a text or a text for a count makes
// the record unreadable; the array form is read in declared order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct AccountSummary {
  std::string id;
  std::string platform;
  std::optional<std::string> platform_user_id;
  std::string username;
  std::optional<std::string> homepage_url;
  std::optional<std::string> avatar_url;
  std::optional<std::string> bound_space_id;
  int64_t post_count = 0;
  int64_t comment_count = 0;
  int64_t media_count = 0;
  std::optional<std::string> last_imported_at;
  std::optional<std::string> last_learned_at;
  std::string created_at;
  std::string updated_at;

  static constexpr std::string_view record_name = "AccountSummary";
  static constexpr bool record_defaults = true;
  template <class Self = AccountSummary>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("platform", &R::platform),
        field("platformUserId", &R::platform_user_id),
        field("username", &R::username),
        field("homepageUrl", &R::homepage_url),
        field("avatarUrl", &R::avatar_url),
        field("boundSpaceId", &R::bound_space_id),
        field("postCount", &R::post_count),
        field("commentCount", &R::comment_count),
        field("mediaCount", &R::media_count),
        field("lastImportedAt", &R::last_imported_at),
        field("lastLearnedAt", &R::last_learned_at),
        field("createdAt", &R::created_at),
        field("updatedAt", &R::updated_at),
    };
  }
};

struct AccountCatalog {
  int64_t schema_version = 1;
  std::vector<AccountSummary> accounts;

  static constexpr std::string_view record_name = "AccountCatalog";
  static constexpr bool record_defaults = true;
  template <class Self = AccountCatalog>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("schemaVersion", &R::schema_version), field("accounts", &R::accounts)};
  }
};

// POST "/api/accounts/import-sessions".
struct AccountImportSessionRequest {
  std::string platform;
  std::optional<std::string> homepage_url;
  std::optional<std::string> platform_user_id;
  std::optional<std::string> username;
  std::optional<std::string> avatar_url;
  std::optional<std::string> bio;
  Json profile;
  Json options;

  static constexpr std::string_view record_name = "AccountImportSessionRequest";
  static constexpr bool record_defaults = true;
  template <class Self = AccountImportSessionRequest>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("platform", &R::platform),
        field("homepageUrl", &R::homepage_url),
        field("platformUserId", &R::platform_user_id),
        field("username", &R::username),
        field("avatarUrl", &R::avatar_url),
        field("bio", &R::bio),
        field("profile", &R::profile),
        field("options", &R::options),
    };
  }
};

// POST "/api/accounts/import-sessions/{sessionId}/complete".
struct AccountImportCompleteRequest {
  std::optional<std::string> status;
  std::optional<int64_t> imported_post_count;
  std::optional<int64_t> failed_post_count;
  std::optional<std::string> last_error;

  static constexpr std::string_view record_name = "AccountImportCompleteRequest";
  static constexpr bool record_defaults = true;
  template <class Self = AccountImportCompleteRequest>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("status", &R::status),
        field("importedPostCount", &R::imported_post_count),
        field("failedPostCount", &R::failed_post_count),
        field("lastError", &R::last_error),
    };
  }
};

// POST "/api/accounts/{accountId}/posts/batch".
struct AccountPostBatchRequest {
  std::optional<std::string> session_id;
  std::optional<std::string> platform;
  std::vector<Json> posts;

  static constexpr std::string_view record_name = "AccountPostBatchRequest";
  static constexpr bool record_defaults = true;
  template <class Self = AccountPostBatchRequest>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("sessionId", &R::session_id), field("platform", &R::platform), field("posts", &R::posts)};
  }
};

// POST "/api/accounts/{accountId}/media/batch".
struct AccountMediaBatchRequest {
  std::optional<std::string> session_id;
  std::optional<std::string> platform;
  std::vector<Json> media;

  static constexpr std::string_view record_name = "AccountMediaBatchRequest";
  static constexpr bool record_defaults = true;
  template <class Self = AccountMediaBatchRequest>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("sessionId", &R::session_id), field("platform", &R::platform), field("media", &R::media)};
  }
};

// POST "/api/accounts/{accountId}/comments/batch".
struct AccountCommentBatchRequest {
  std::optional<std::string> session_id;
  std::optional<std::string> platform;
  std::optional<std::string> post_id;
  std::vector<Json> comments;

  static constexpr std::string_view record_name = "AccountCommentBatchRequest";
  static constexpr bool record_defaults = true;
  template <class Self = AccountCommentBatchRequest>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("sessionId", &R::session_id), field("platform", &R::platform), field("postId", &R::post_id),
                      field("comments", &R::comments)};
  }
};

}  // namespace zarvo
