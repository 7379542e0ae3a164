// The official account's notifications against the fake service: the sign-in
// text first, the query parts, marking one and all read, and a refusal of
// the service answered as the failure it is.
#include "auth/auth_state_sync.h"
#include "commands/official/official_background_jobs.h"
#include "commands/window_forwarders.h"
#include "official_data/official_data_fixture.h"

namespace zarvo::testing {
namespace {

class RemoteNotifications : public OfficialDataTest {
 protected:
  void sign_in() {
    start(signed_in_settings());
    ASSERT_TRUE(sync_auth_runtime_from_settings(*state, stored()).ok());
  }
};

TEST_F(RemoteNotifications, SignedOutEveryCommandAnswersTheSignInTextFirst) {
  start(signed_out_settings());
  EXPECT_EQ(list_remote_notifications(*state, 5, true).error(), "官方账号未登录");
  EXPECT_EQ(sync_remote_notifications(*state, "c1", std::nullopt, std::nullopt).error(), "官方账号未登录");
  EXPECT_EQ(mark_remote_notification_read(*state, " ").error(), "官方账号未登录");
  EXPECT_EQ(mark_all_remote_notifications_read(*state).error(), "官方账号未登录");
  // The background jobs keep quiet about a signed-out home by this kind.
  EXPECT_EQ(list_remote_notifications(*state, 5, true).error_kind(), ErrorKind::NotFound);
  EXPECT_EQ(refresh_official_cached_data(*state).error_kind(), ErrorKind::NotFound);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(RemoteNotifications, ListedSyncedAndMarkedRead) {
  sign_in();
  const std::string first = service.add_notification("积分到账", "1000 积分已到账");
  const std::string second = service.add_notification("系统维护", "今晚维护");

  Result<Json> listed = list_remote_notifications(*state, std::nullopt, std::nullopt);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ((*listed)["data"]["items"].size(), 2u);
  EXPECT_EQ((*listed)["data"]["unread_count"], 2);
  EXPECT_EQ(service.requests_to("/users/me/notifications").back().query, "");

  ASSERT_TRUE(list_remote_notifications(*state, 1, true).ok());
  EXPECT_EQ(service.requests_to("/users/me/notifications").back().query, "limit=1&unread_only=1");
  ASSERT_TRUE(sync_remote_notifications(*state, "c 1&x", 10, false).ok());
  EXPECT_EQ(service.requests_to("/users/me/notifications/sync").back().query, "cursor=c 1&x&limit=10");

  EXPECT_EQ(mark_remote_notification_read(*state, "  ").error(), "notification_id is required");
  Result<Json> marked = mark_remote_notification_read(*state, " " + first + " ");
  ASSERT_TRUE(marked.ok()) << marked.error();
  EXPECT_TRUE(service.notification_read(first));
  EXPECT_FALSE(service.notification_read(second));
  EXPECT_EQ(service.requests_to("/users/me/notifications/" + first + "/read").at(0).method, "POST");

  // An id the service does not know is its refusal, not a success.
  Result<Json> unknown = mark_remote_notification_read(*state, "n404");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "通知不存在");

  ASSERT_TRUE(mark_all_remote_notifications_read(*state).ok());
  EXPECT_TRUE(service.notification_read(second));
  EXPECT_EQ(service.requests_to("/users/me/notifications/read-all").at(0).bearer.rfind("access#", 0), 0u);
}

}  // namespace
}  // namespace zarvo::testing
