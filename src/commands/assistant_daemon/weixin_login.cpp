// The Weixin sidecar login channels.
#include "commands/assistant_daemon/weixin_login.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "json/json_parse.h"
#include "logging/redaction_registry.h"
#include "records/assistant_state_record.h"

namespace zarvo {

namespace {

// State files are small; a larger one is no login state.
constexpr uint64_t kMaxStateFileBytes = 1024 * 1024;

std::optional<std::string> first_text(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) {
      std::string text = trim_text(it->get_ref<const std::string&>());
      if (!text.empty()) return text;
    }
  }
  return std::nullopt;
}


}  // namespace

Result<Json> start_weixin_login(AppState& state) {
  std::string key = "wx-login-" + std::to_string(std::max<int64_t>(0, now_millis()));
  std::string folder = state.store_path.parent_path().string() + "/assistant/weixin";
  return change_store(state, [&](AppStore& store) {
    AssistantStateRecord& record = store_assistant_state(store);
    if (record.weixin.is_object()) {
      record.weixin["connected"] = false;
      record.weixin["stateDir"] = folder;
    }
    return Json{{"message",
                 "Zarvo 已生成本地微信登录会话。若已配置 sidecar，请使用 sidecar 日志中的真实二维码完成登录。"},
                {"qrcodeUrl", "zarvo://assistant/weixin-login/" + key},
                {"sessionKey", key},
                {"stateDir", folder},
                {"success", true}};
  });
}

Result<std::string> resolve_weixin_state_dir(AppState& state) {
  std::string fallback = (state.store_path.parent_path() / "assistant" / "weixin").string();
  return with_store(state, [&](const AppStore& store) {
    const Json& weixin = store_assistant_state(store).weixin;
    if (weixin.is_object()) {
      auto dir = weixin.find("stateDir");
      if (dir != weixin.end() && dir->is_string()) return dir->get<std::string>();
    }
    return fallback;
  });
}

void collect_weixin_state_files(const std::filesystem::path& folder, int depth,
                                std::vector<std::filesystem::path>& files) {
  if (depth <= 0) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    std::error_code kind;
    // Links are not followed: the folder is the sidecar's own.
    auto status = it->symlink_status(kind);
    if (kind) continue;
    if (std::filesystem::is_directory(status)) {
      collect_weixin_state_files(it->path(), depth - 1, files);
    } else if (std::filesystem::is_regular_file(status) &&
               text_ascii_lower(it->path().extension().string()) == ".json") {
      files.push_back(it->path());
    }
  }
}

std::optional<WeixinSidecarAccount> parse_weixin_account(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  collect_weixin_state_files(folder, 4, files);
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    auto text = read_file_text(path, kMaxStateFileBytes);
    if (!text.ok() || !is_valid_utf8(*text)) continue;
    auto parsed = parse_bounded_json(*text);
    if (!parsed.ok() || !parsed->is_object()) continue;
    WeixinSidecarAccount account;
    account.account_id = first_text(*parsed, {"accountId", "account_id", "botId", "uin"});
    account.user_id = first_text(*parsed, {"userId", "user_id", "wxid"});
    account.token = first_text(*parsed, {"token", "botToken", "accessToken"});
    auto connected = parsed->find("connected");
    bool logged_in = connected != parsed->end() && connected->is_boolean() && connected->get<bool>();
    if (logged_in || account.account_id || account.token) {
      if (account.token) register_secret_value(*account.token);
      return account;
    }
  }
  return std::nullopt;
}

Result<Json> wait_weixin_login(AppState& state, const std::optional<WeixinSidecarAccount>& account,
                               const std::string& folder) {
  return change_store(state, [&](AppStore& store) {
    Json& weixin = store_assistant_state(store).weixin;
    if (weixin.is_object()) {
      weixin["connected"] = account.has_value();
      if (account) {
        weixin["accountId"] = text_or_null(account->account_id);
        weixin["availableAccountIds"] = Json::array({text_or_null(account->account_id)});
        weixin["userId"] = text_or_null(account->user_id);
        weixin["token"] = text_or_null(account->token);
      }
    }
    if (!account)
      return Json{{"connected", false},
                  {"message", "尚未检测到微信 sidecar 登录状态，请扫码后重试。"},
                  {"stateDir", folder},
                  {"success", true}};
    return Json{{"accountId", account->account_id.value_or("")},
                {"connected", true},
                {"message", "检测到微信 sidecar 登录状态。"},
                {"stateDir", folder},
                {"success", true},
                {"userId", account->user_id.value_or("")}};
  });
}

}  // namespace zarvo
