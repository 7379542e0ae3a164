// The held list texts' test fixture.
#include "support/held_texts_save.h"

#include <chrono>
#include <filesystem>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_list_texts.h"
#include "app_state/store_save.h"
#include "support/test_app_state.h"

namespace zarvo::testing {

void HeldTextsSave::SetUp() {
  state = make_test_app_state(env, Json{{"workspace_dir", (env.home() / "work").string()}});
  state->store_writer->quiet_period = std::chrono::milliseconds(1);
  state->store_writer->longest_delay = std::chrono::milliseconds(1);
}

void HeldTextsSave::TearDown() { EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30))); }

void HeldTextsSave::expect_whole_text(const std::string& step) {
  ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(30)).ok()) << step;
  AppStore copy = with_store(*state, [](const AppStore& s) { return clone_app_store(s); }).value();
  const std::filesystem::path whole = env.root() / ("whole-" + std::to_string(++wholes_)) / "zarvo-state.json";
  ASSERT_TRUE(persist_app_store(whole, copy).ok()) << step;
  const std::string written = read_store_text(state->store_path);
  const std::string expected = read_file(whole);
  EXPECT_EQ(written.size(), expected.size()) << step;
  EXPECT_TRUE(written == expected) << step;
}

uint64_t HeldTextsSave::texts_made() {
  const uint64_t now = state->store_writer->list_texts ? state->store_writer->list_texts->texts_made.load() : 0;
  const uint64_t made = now - texts_before_;
  texts_before_ = now;
  return made;
}

}  // namespace zarvo::testing
