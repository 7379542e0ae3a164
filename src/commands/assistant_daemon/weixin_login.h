// Pairing with the Weixin sidecar's login: the settings point the sidecar at
// a state folder, and a login-wait looks once into the JSON files the
// sidecar writes there for a logged-in account.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct WeixinSidecarAccount {
  std::optional<std::string> account_id;
  std::optional<std::string> user_id;
  std::optional<std::string> token;
};

Result<Json> start_weixin_login(AppState& state);
// The `stateDir` of the settings as stored, else "<data folder>/assistant/weixin".
Result<std::string> resolve_weixin_state_dir(AppState& state);
// The state files under the folder ("json" in any case), `depth` levels deep.
void collect_weixin_state_files(const std::filesystem::path& folder, int depth,
                                std::vector<std::filesystem::path>& files);
// The first file, in path order, that describes a logged-in account.
std::optional<WeixinSidecarAccount> parse_weixin_account(const std::string& folder);
Result<Json> wait_weixin_login(AppState& state, const std::optional<WeixinSidecarAccount>& account,
                               const std::string& folder);

}  // namespace zarvo
