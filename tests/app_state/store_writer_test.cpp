// The background store writer under a steady stream of changes, and what its
// wait says at the end of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;

std::unique_ptr<AppState> fresh_state(const TempEnv& env) {
  return make_app_state(app_store_path(), std::make_unique<AppStore>(initial_app_store()), env.root());
}

void set_counter(AppState& state, int value) {
  ASSERT_TRUE(change_store(state, [value](AppStore& s) {
                store_settings(s)["counter"] = value;
                return 0;
              }).ok());
}

// Changes closer together than the quiet period, for much longer than the
// longest delay: the writer must not wait for the stream to stop.
TEST(StoreWriter, SteadyStreamReachesTheDisk) {
  TempEnv env;
  auto state = fresh_state(env);
  state->store_writer->quiet_period = std::chrono::milliseconds(100);
  state->store_writer->longest_delay = std::chrono::milliseconds(300);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int sent = 0;
  while (state->store_writer->writes.load() == 0 && std::chrono::steady_clock::now() < give_up) {
    set_counter(*state, ++sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(state->store_writer->writes.load(), 1u) << "no write during a stream of " << sent << " changes";
  auto on_disk = read_app_store_json(testing::read_store_text(state->store_path));
  ASSERT_TRUE(on_disk.ok()) << on_disk.error();
  ASSERT_TRUE(on_disk->settings["counter"].is_number_integer());
  int saved = on_disk->settings["counter"].get<int>();
  EXPECT_GE(saved, 1);
  EXPECT_LE(saved, sent);
  // The stream goes on, and more of it reaches the disk while it does (the
  // store file written once, the changes after it journaled).
  auto passes = [&] { return state->store_writer->writes.load() + state->store_writer->journal_appends.load(); };
  uint64_t written = passes();
  while (passes() == written && std::chrono::steady_clock::now() < give_up) {
    set_counter(*state, ++sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(passes(), written);
  EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  EXPECT_EQ(read_app_store_json(testing::read_store_text(state->store_path))->settings["counter"], sent);
}

TEST(StoreWriter, WaitSaysWhetherTheLastChangeReachedTheDisk) {
  TempEnv env;
  auto state = fresh_state(env);
  // No pass of its own accord, however late the holder takes the lock: the
  // change is written once it is hurried, below.
  state->store_writer->quiet_period = state->store_writer->longest_delay = std::chrono::minutes(10);
  set_counter(*state, 1);
  // The writer cannot copy the store while another holder keeps the lock.
  std::promise<void> holding, release;
  std::thread holder([&] {
    (void)visit_store(*state, [&](const AppStore&) {
      holding.set_value();
      release.get_future().wait();
    });
  });
  holding.get_future().wait();

  ::testing::internal::CaptureStderr();
  bool saved = wait_for_store_writer(*state, std::chrono::milliseconds(1));
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(saved);
  EXPECT_NE(said.find("has not reached the disk"), std::string::npos) << said;

  release.set_value();
  holder.join();
  hurry_store_writer(*state);
  ::testing::internal::CaptureStderr();
  saved = wait_for_store_writer(*state, std::chrono::seconds(20));
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(saved);
  EXPECT_NE(said.find("the last change reached the disk"), std::string::npos) << said;
  EXPECT_EQ(read_app_store_json(testing::read_store_text(state->store_path))->settings["counter"], 1);
}

// A caller that waits for its change to be on the disk has it written at
// once: neither the writer's delays nor a hold keep it waiting.
TEST(StoreWriter, AWaitingCallerIsWrittenAtOnce) {
  using namespace std::chrono_literals;
  TempEnv env;
  auto state = fresh_state(env);
  state->store_writer->quiet_period = state->store_writer->longest_delay = 10min;
  StoreWriteHold hold(*state);
  set_counter(*state, 7);
  ASSERT_TRUE(wait_for_store_saved(*state, 20s).ok());
  auto stored = read_app_store_json(testing::read_store_text(state->store_path));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->settings["counter"], 7);
}

// A hurried change is written at once with nobody waiting for it, hold or
// no hold; the change after it waits for the writer's delays again.
TEST(StoreWriter, AHurriedChangeIsWrittenWithoutAWaiter) {
  using namespace std::chrono_literals;
  TempEnv env;
  auto state = fresh_state(env);
  state->store_writer->quiet_period = state->store_writer->longest_delay = 10min;
  StoreWriteHold hold(*state);
  set_counter(*state, 8);
  const uint64_t hurried = state->save_generation->load();
  hurry_store_writer(*state);
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (state->store_writer->saved_generation.load() < hurried && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(5ms);
  ASSERT_GE(state->store_writer->saved_generation.load(), hurried);
  auto stored = read_app_store_json(testing::read_store_text(state->store_path));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->settings["counter"], 8);

  set_counter(*state, 9);
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(state->store_writer->saved_generation.load(), state->save_generation->load());
  ASSERT_TRUE(wait_for_store_saved(*state, 20s).ok());
}

// While a piece of work holds the writer, a quiet period writes nothing: its
// changes go out in one pass when the hold ends, or once the oldest of them
// has waited the longest delay however long the hold lasts.
TEST(StoreWriter, AHoldGathersChangesUntilItEndsOrTheLongestDelay) {
  using namespace std::chrono_literals;
  auto counter_on_disk = [](const AppState& state) {
    auto stored = read_app_store_json(testing::read_store_text(state.store_path));
    return stored.ok() && stored->settings["counter"].is_number_integer() ? stored->settings["counter"].get<int>() : -1;
  };
  auto wait_for_writes = [](const AppState& state, uint64_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (state.store_writer->writes.load() < count && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(5ms);
  };
  {
    SCOPED_TRACE("the hold ends");
    TempEnv env;
    auto state = fresh_state(env);
    state->store_writer->quiet_period = 20ms;
    state->store_writer->longest_delay = 60s;
    std::optional<StoreWriteHold> hold(std::in_place, *state);
    set_counter(*state, 1);
    std::this_thread::sleep_for(300ms);
    set_counter(*state, 2);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(state->store_writer->writes.load(), 0u);
    hold.reset();
    wait_for_writes(*state, 1);
    EXPECT_EQ(state->store_writer->writes.load(), 1u);
    EXPECT_EQ(counter_on_disk(*state), 2);
  }
  {
    SCOPED_TRACE("the hold outlasts the longest delay");
    TempEnv env;
    auto state = fresh_state(env);
    state->store_writer->quiet_period = 20ms;
    state->store_writer->longest_delay = 400ms;
    StoreWriteHold hold(*state);
    set_counter(*state, 3);
    wait_for_writes(*state, 1);
    EXPECT_EQ(counter_on_disk(*state), 3);
    EXPECT_TRUE(wait_for_store_writer(*state, 10s));
  }
}

TEST(StoreWriter, WaitWithoutChangesIsQuiet) {
  TempEnv env;
  auto state = fresh_state(env);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::milliseconds(1)));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A pass outlives the state that asked for it (it holds what it writes);
// the wait for every writer covers it, and the change is on the disk then.
TEST(StoreWriter, APassThatOutlivesItsStateIsWaitedFor) {
  TempEnv env;
  auto state = fresh_state(env);
  const fs::path store_path = state->store_path;
  set_counter(*state, 41);
  state.reset();
  EXPECT_TRUE(wait_for_store_writers_idle(std::chrono::seconds(10)));
  EXPECT_EQ(read_app_store_json(testing::read_store_text(store_path))->settings["counter"], 41);
}

}  // namespace
}  // namespace zarvo
