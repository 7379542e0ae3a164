// The setup hook's background work (the official refreshes, the warm-up,
// the clean-ups) against the fake official service: with a window it waits
// until the window lets it go (the page's first call answered) and none of
// it is lost then; without one it starts at once.
#include <functional>
#include <vector>

#include "media_runtime/media_runtime_loop.h"
#include "official_data/official_data_fixture.h"
#include "shell/app_setup_hook.h"
#include "startup/app_setup.h"

namespace zarvo::testing {
namespace {

class SetupAfterFirstReply : public OfficialDataTest {
 protected:
  void TearDown() override {
    if (state) stop_media_runtime(*state);
    OfficialDataTest::TearDown();
  }

  // The refresh of the official data and the start-up pricing refresh both
  // reached the service.
  bool refreshed() const {
    return !service.requests_to("/users/me").empty() && !service.requests_to("/models/pricing").empty();
  }
};

TEST_F(SetupAfterFirstReply, AWindowHoldsTheBackgroundWorkUntilItsFirstReplyAndLosesNone) {
  start(signed_in_settings());
  const size_t signed_in_requests = service.requests().size();
  std::vector<std::function<void()>> held;
  SetupMainWindow window{.use_own_title_bar = [] { return ok_status(); },
                         .after_first_reply = [&](std::function<void()> work) { held.push_back(std::move(work)); }};

  run_app_setup(*state, &window);
  state->detached_work.wait_idle();
  EXPECT_EQ(service.requests().size(), signed_in_requests);
  ASSERT_FALSE(held.empty());

  for (auto& work : held) work();
  EXPECT_TRUE(wait_until([&] { return refreshed(); }));
}

TEST_F(SetupAfterFirstReply, WithoutAWindowTheBackgroundWorkStartsAtOnce) {
  start(signed_in_settings());
  run_app_setup(*state, nullptr);
  EXPECT_TRUE(wait_until([&] { return refreshed(); }));
}

}  // namespace
}  // namespace zarvo::testing
