// The Accounts API's route table.
#include "accounts/accounts_api.h"

#include <string_view>

#include "accounts/account_batches.h"
#include "accounts/account_platform_bindings.h"
#include "accounts/import_sessions.h"
#include "accounts/platform_credentials.h"
#include "records/record.h"

namespace zarvo {

namespace {

std::string_view strip_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

template <class Request>
Result<Request> read_body(const std::string& body, std::string_view prefix) {
  auto request = read_record_text<Request>(body);
  if (!request.ok()) return Error{std::string(prefix) + request.error()};
  return std::move(request).value();
}

// The platform's cookies and tokens leave a request before anything of it
// is written, answered or indexed.
void drop_credentials(std::vector<Json>& items) {
  for (Json& item : items) drop_platform_credentials(item);
}
void drop_credentials(std::optional<std::string>& link) {
  if (link) link = link_without_tokens(*link);
}
void drop_credentials(AccountImportSessionRequest& request) {
  drop_credentials(request.homepage_url);
  drop_credentials(request.avatar_url);
  drop_platform_credentials(request.profile);
  drop_platform_credentials(request.options);
}

Result<DaemonRouteReply> answer(Result<Json> value) {
  if (!value.ok()) return Error{value.error()};
  return DaemonRouteReply{200, "OK", std::move(value).value()};
}

std::string session_id_of(std::string_view rest) {
  constexpr std::string_view kFront = "import-sessions/";
  constexpr std::string_view kBack = "/complete";
  while (rest.starts_with(kFront)) rest.remove_prefix(kFront.size());
  while (rest.ends_with(kBack)) rest.remove_suffix(kBack.size());
  return std::string(strip_slashes(rest));
}

}  // namespace

Result<DaemonRouteReply> serve_accounts_api(AppState& state, const std::string& method, const std::string& raw_target,
                                            const std::string& body) {
  std::string_view path = raw_target;
  path = path.substr(0, path.find('?'));
  while (path.ends_with('/')) path.remove_suffix(1);
  const std::string normalised(path);
  std::string_view rest;
  if (path.size() >= 13 && path.starts_with("/api/accounts")) rest = path.substr(13);
  while (rest.starts_with('/')) rest.remove_prefix(1);

  if (method == "OPTIONS") return DaemonRouteReply{204, "No Content", Json::object()};
  if (method == "GET" && (rest.empty() || rest == "health")) return answer(accounts_api_descriptor(state));
  if (method == "POST") {
    if (rest == "import-sessions") {
      ZARVO_TRY_ASSIGN(auto request,
                       read_body<AccountImportSessionRequest>(body, "account import session request 无法解析: "));
      drop_credentials(request);
      return answer(start_account_import_session(state, request));
    }
    if (rest.size() >= 12 && rest.ends_with("/posts/batch")) {
      ZARVO_TRY_ASSIGN(auto request,
                       read_body<AccountPostBatchRequest>(body, "account posts batch request 无法解析: "));
      drop_credentials(request.posts);
      return answer(import_posts_batch(state, std::string(strip_slashes(rest.substr(0, rest.size() - 12))), request));
    }
    if (rest.size() >= 15 && rest.ends_with("/comments/batch")) {
      ZARVO_TRY_ASSIGN(auto request,
                       read_body<AccountCommentBatchRequest>(body, "account comments batch request 无法解析: "));
      drop_credentials(request.comments);
      return answer(
          import_comments_batch(state, std::string(strip_slashes(rest.substr(0, rest.size() - 15))), request));
    }
    if (rest.ends_with("/media/batch")) {
      ZARVO_TRY_ASSIGN(auto request,
                       read_body<AccountMediaBatchRequest>(body, "account media batch request 无法解析: "));
      drop_credentials(request.media);
      return answer(import_media_batch(state, std::string(strip_slashes(rest.substr(0, rest.size() - 12))), request));
    }
    if (rest.size() >= 16 && rest.starts_with("import-sessions/") && rest.ends_with("/complete")) {
      ZARVO_TRY_ASSIGN(auto request,
                       read_body<AccountImportCompleteRequest>(body, "account import complete request 无法解析: "));
      return answer(complete_account_import_session(state, session_id_of(rest), request));
    }
  }
  return DaemonRouteReply{404, "Not Found",
                          Json{{"error", "Accounts API route not found"}, {"path", normalised}, {"success", false}}};
}

}  // namespace zarvo
