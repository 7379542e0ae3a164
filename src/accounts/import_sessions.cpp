// Starting and completing an import session.
#include "accounts/import_sessions.h"

#include <system_error>

#include "accounts/account_catalog.h"
#include "accounts/account_events.h"
#include "accounts/account_items.h"
#include "accounts/account_learning.h"
#include "accounts/account_rules.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "core/atomic_file.h"
#include "helpers/error_text.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "profile_learning/held_account_files.h"
#include "records/space_record.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

Json profile_document(const AccountImportSessionRequest& request, const std::string& account_id,
                      const std::string& platform, const std::string& username, const std::string& now) {
  Json stats = Json::object();
  if (request.profile.is_object())
    if (auto given = request.profile.find("stats"); given != request.profile.end()) stats = *given;
  return Json{{"audience", ""},
              {"avatarUrl", text_or_null(trim_to_option(request.avatar_url))},
              {"bio", trim_to_option(request.bio).value_or("")},
              {"contentPillars", Json::array()},
              {"createdAt", now},
              {"displayName", username},
              {"forbiddenTopics", Json::array()},
              {"homepageUrl", text_or_null(trim_to_option(request.homepage_url))},
              {"id", account_id},
              {"learningSummaryPath", "learning-summary.md"},
              {"platform", platform},
              {"platformUserId", text_or_null(trim_to_option(request.platform_user_id))},
              {"positioning", ""},
              {"raw", request.profile},
              {"schemaVersion", 1},
              {"stats", std::move(stats)},
              {"toneTags", Json::array()},
              {"updatedAt", now},
              {"username", username}};
}

Json new_session(const AccountImportSessionRequest& request, const std::string& session_id,
                 const std::string& account_id, const std::string& platform, const std::string& now) {
  Json limit = nullptr;
  if (request.options.is_object())
    if (auto given = request.options.find("postLimit"); given != request.options.end()) limit = *given;
  return Json{{"accountId", account_id}, {"completedAt", nullptr}, {"cursor", Json::object()},
              {"failedPostCount", 0},    {"id", session_id},       {"importedPostCount", 0},
              {"lastError", nullptr},    {"platform", platform},   {"requestedPostLimit", std::move(limit)},
              {"startedAt", now},        {"status", "running"},    {"updatedAt", now}};
}

}  // namespace

Result<Json> describe_active_workspace(AppState& state) {
  return with_store(state, [&](const AppStore& store) {
    const std::string& id = store_active_space_id(store);
    std::string name = id;
    for (const SpaceRecord& space : store_list<SpaceRecord>(store))
      if (space.id == id) {
        name = space.name;
        break;
      }
    return Json{{"id", id}, {"name", name}};
  });
}

Status update_import_state(const HeldFolder& account_folder, const std::optional<std::string>& session_id,
                           int64_t imported, const std::string& now, const std::optional<Json>& extra) {
  const fs::path path = "import-state.json";
  ZARVO_TRY_ASSIGN(std::optional<std::string> text, account_folder.read_file(path, kMaxReadFileBytes));
  if (!text) return ok_status();
  std::optional<Json> parsed = parse_json_value(*text);
  // A state that does not parse is left as it is: writing it back would
  // replace its sessions with none.
  if (!parsed) return ok_status();
  Json document = std::move(*parsed);
  if (!document.is_object()) document = Json::object();
  std::optional<std::string> target = session_id;
  if (!target)
    if (auto active = document.find("activeSessionId"); active != document.end() && active->is_string())
      target = active->get<std::string>();
  if (auto sessions = document.find("sessions"); sessions != document.end() && sessions->is_array()) {
    for (Json& session : *sessions) {
      if (!session.is_object()) continue;
      if (target) {
        auto id = session.find("id");
        if (id == session.end() || !id->is_string() || id->get_ref<const std::string&>() != *target) continue;
      }
      session["importedPostCount"] = imported;
      session["updatedAt"] = now;
      if (extra && extra->is_object())
        for (const auto& [key, value] : extra->items()) session[key] = value;
    }
  }
  return write_account_json(account_folder, path, document);
}

Result<Json> start_account_import_session(AppState& state, const AccountImportSessionRequest& request) {
  // The name and the platform's id are stored in the profile, the session
  // and the catalog: past their bound nothing is made.
  ZARVO_TRY_STATUS(check_text_bound(trim_view(request.username.value_or("")), "账号名称"));
  ZARVO_TRY_STATUS(check_text_bound(trim_view(request.platform_user_id.value_or("")), "平台账号ID"));
  ZARVO_TRY_ASSIGN(std::string platform, parse_account_platform(request.platform));
  // One clock read serves the id rule and every time the start writes.
  const std::string now = now_millis_text();
  const std::string account_id = account_id_for(request.platform, trim_to_option(request.platform_user_id),
                                                trim_to_option(request.homepage_url), now);
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> made, held_account_folder(state, platform, account_id, true));
  if (!made) return Error{"账号目录无效"};
  const HeldFolder& folder = *made;
  for (const char* sub : {"posts", "comments", "media"}) ZARVO_TRY_STATUS(folder.make_folders(sub));
  const std::string username = trim_to_option(request.username).value_or(kUnnamedAccount);
  ZARVO_TRY_STATUS(
      write_account_json(folder, "profile.json", profile_document(request, account_id, platform, username, now)));
  const std::string session_id = "account-import-" + text_hash_hex(account_id + ":" + now);
  Json import_state{{"activeSessionId", session_id},
                    {"sessions", Json::array({new_session(request, session_id, account_id, platform, now)})}};
  ZARVO_TRY_STATUS(write_account_json(folder, "import-state.json", import_state));
  ZARVO_TRY_STATUS(run_account_profile_learning(folder, state));
  auto synced = sync_memory_candidates(state, folder);
  const uint64_t synced_count = synced.ok() ? *synced : 0;

  AccountSummary summary;
  summary.id = account_id;
  summary.platform = platform;
  summary.platform_user_id = trim_to_option(request.platform_user_id);
  summary.username = username;
  summary.homepage_url = trim_to_option(request.homepage_url);
  summary.avatar_url = trim_to_option(request.avatar_url);
  if (auto space = read_active_space_id(state); space.ok()) summary.bound_space_id = *space;
  summary.post_count = count_account_posts(folder);
  summary.last_imported_at = now;
  summary.created_at = now;
  summary.updated_at = now;
  ZARVO_TRY_STATUS(change_account_catalog(state, [&](AccountCatalog& catalog) {
    upsert_account(catalog, summary);
    return ok_status();
  }));
  announce_account_change(account_id, "import-session-started");
  ZARVO_TRY_ASSIGN(Json workspace, describe_active_workspace(state));
  return Json{{"account", Json{{"id", account_id}, {"platform", platform}, {"username", username}}},
              {"session", Json{{"id", session_id}, {"status", "running"}}},
              {"success", true},
              {"syncedMemoryCount", synced_count},
              {"workspace", std::move(workspace)}};
}

Result<Json> complete_account_import_session(AppState& state, const std::string& session_id,
                                             const AccountImportCompleteRequest& request) {
  AccountCatalog catalog = read_account_catalog(state).value_or(AccountCatalog{});
  std::optional<HeldFolder> folder;
  std::string account_id;
  for (const AccountSummary& account : catalog.accounts) {
    ZARVO_TRY_ASSIGN(std::optional<HeldFolder> candidate,
                     held_account_folder(state, account.platform, account.id, false));
    if (!candidate) continue;
    auto read = candidate->read_file("import-state.json", kMaxReadFileBytes);
    if (!read.ok() || !*read) continue;
    const std::string& text = **read;
    if (text.find(session_id) != std::string::npos) {
      folder = candidate;
      account_id = account.id;
      break;
    }
  }
  if (!folder) return Error{kImportSessionMissing};
  const std::string now = now_millis_text();
  const std::string status = request.status.value_or("completed");
  const int64_t imported = request.imported_post_count.value_or(count_account_posts(*folder));
  const int64_t failed = request.failed_post_count.value_or(0);
  Json extra{{"completedAt", now},
             {"failedPostCount", failed},
             {"lastError", text_or_null(request.last_error)},
             {"status", status}};
  ZARVO_TRY_STATUS(update_import_state(*folder, session_id, imported, now, extra));
  ZARVO_TRY_ASSIGN(AccountCatalog read_again, read_account_catalog(state));
  // The learning may call the model: it runs without the writer lock, and
  // its stamp goes into the catalog as it stands afterwards.
  ZARVO_TRY_ASSIGN(AccountLearningOutcome outcome,
                   advance_account_learning(*folder, state, read_again.accounts, "", now));
  ZARVO_TRY_STATUS(change_account_catalog(state, [&](AccountCatalog& current) {
    stamp_learned_account(current.accounts, outcome, now);
    return ok_status();
  }));
  announce_account_change(account_id, "import-session-completed");
  return Json{{"failedVideoTranscriptions", outcome.failed_video_transcriptions},
              {"learningStatus", outcome.status},
              {"pendingVideoTranscriptions", outcome.pending_video_transcriptions},
              {"sessionId", session_id},
              {"status", status},
              {"success", true},
              {"syncedMemoryCount", outcome.synced_memory_count}};
}

}  // namespace zarvo
