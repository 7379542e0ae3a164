// A test state with a workspace, and the Accounts API called as the daemon
// calls it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "accounts/account_catalog.h"
#include "accounts/accounts_api.h"
#include "app_state/app_state.h"
#include "json/json_write.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {

class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override { state = make_test_app_state(env, Json::object()); }

  std::filesystem::path root() { return accounts_root(*state).value(); }

  // The route's reply; a failure text as {"status": 400, "error"}.
  Json call(const std::string& method, const std::string& target, const std::string& body = "") {
    auto reply = serve_accounts_api(*state, method, target, body);
    if (!reply.ok()) return Json{{"status", 400}, {"error", reply.error()}};
    return Json{{"status", reply->status}, {"reason", reply->reason}, {"body", reply->body}};
  }
  Json post(const std::string& target, const Json& body) { return call("POST", target, json_compact_text(body)); }

  // Opens a session for an "xhs" account with this user id; the reply body.
  Json start(const std::string& user_id = "u-1", Json extra = Json::object()) {
    Json body{{"platform", "xhs"}, {"platformUserId", user_id}, {"username", "小鹿"}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    Json reply = post("/api/accounts/import-sessions", body);
    EXPECT_EQ(reply["status"], 200) << reply.dump();
    return reply["body"];
  }

  std::filesystem::path folder(const std::string& id = "account-u-1", const std::string& platform = "xiaohongshu") {
    return root() / platform / id;
  }

  TempEnv env;
  std::unique_ptr<AppState> state;
};

}  // namespace zarvo::testing
