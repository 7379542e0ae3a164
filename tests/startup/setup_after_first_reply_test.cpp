// The setup hook's background work (the official refreshes, the warm-up,
// the clean-ups) against the fake official service: with a window it waits
// until the window lets it go (the page's first call answered) and none of
// it is lost then; without one it starts at once.
//
// The start-up refresh job holds the state to its last step, as it may in
// the program, whose state lasts until the process ends: each test waits
// for the job's last request to be answered and stored, and the state is
// then kept, never destroyed under the job (nor the service stopped under
// its request).
#include <chrono>
#include <functional>
#include <vector>

#include "app_state/settings_keys.h"
#include "app_state/store_save.h"
#include "media_runtime/media_runtime_loop.h"
#include "official_data/official_data_fixture.h"
#include "shell/app_setup_hook.h"
#include "startup/app_setup.h"

namespace zarvo::testing {
namespace {

class SetupAfterFirstReply : public OfficialDataTest {
 protected:
  void TearDown() override {
    if (!state) return;
    stop_media_runtime(*state);
    state->detached_work.wait_idle();
    EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
    // Kept to the end of the process, like the program's own.
    (void)state.release();
  }

  // The refresh of the official data reached the service, and the start-up
  // pricing refresh, the job's last request, came back and was stored.
  bool refreshed() const {
    return !service.requests_to("/users/me").empty() && stored().contains(settings_key::kOfficialPricing);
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
