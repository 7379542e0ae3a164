// Media follow-ups on a real job database and store: each branch of the pass
// claims its follow-up once and hands one message to the delivery; progress
// notices while images arrive; a follow-up an exit left "notifying" is
// active again after a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "media_runtime/media_followups.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "records/runtime_records.h"
#include "agent_runs/task_runtime.h"
#include "support/planted_media_jobs.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class MediaFollowups : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    install_media_followup_delivery(
        [this](AppState&, const std::string& session, const std::string& prompt, bool) -> Status {
          if (prompt.starts_with("你正在处理一个图片生成后台进度回传。")) {
            std::unique_lock hold(held_lock);
            progress_waiting = true;
            held_changed.notify_all();
            held_changed.wait(hold, [&] { return !hold_progress; });
          }
          std::lock_guard lock(mutex);
          delivered.push_back({session, prompt});
          if (fail_delivery) return Error{"provider down"};
          return {};
        });
  }
  void TearDown() override {
    {
      std::lock_guard hold(held_lock);
      hold_progress = false;
    }
    held_changed.notify_all();
    install_media_followup_delivery({});
    state->detached_work.wait_idle();
  }
  std::string plant(const std::string& status, int artifacts) {
    return testing::plant_image_job(*state, status, artifacts);
  }
  std::string follow(const std::string& job_id, int expected) {
    auto registered = register_media_followup(*state, "default", "s-1", job_id, "image", expected, false);
    EXPECT_TRUE(registered.ok() && *registered);
    return (**registered)["taskId"];
  }
  RuntimeTask task(const std::string& id) {
    return with_store(*state,
                      [&](const AppStore& store) {
                        for (const auto& t : store_list<RuntimeTask>(store))
                          if (t.id == id) return t;
                        return RuntimeTask{};
                      })
        .value();
  }
  std::vector<std::pair<std::string, std::string>> pass_and_wait() {
    EXPECT_TRUE(send_media_followup_message(*state).ok());
    state->detached_work.wait_idle();
    std::lock_guard lock(mutex);
    return delivered;
  }

  static const std::string* message_with(const std::vector<std::pair<std::string, std::string>>& sent,
                                         const std::string& text) {
    for (const auto& message : sent)
      if (message.second.find(text) != std::string::npos) return &message.second;
    return nullptr;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  // A progress notice is held on its way while `hold_progress` is set.
  std::mutex held_lock;
  std::condition_variable held_changed;
  bool hold_progress = false;
  bool progress_waiting = false;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> delivered;
  bool fail_delivery = false;
};

// The messages of one pass: each job's once, in no promised order between
// jobs (their deliveries run side by side).
TEST_F(MediaFollowups, EachBranchSendsOneMessageOnce) {
  std::string ready = follow(plant("completed", 3), 3);
  std::string partial = follow(plant("failed", 1), 3);
  std::string empty = follow(plant("completed", 0), 2);
  std::string waiting = follow(plant("submitting", 0), 2);
  EXPECT_EQ(task(ready).metadata["title"], "图片结果回传 · 3 张");
  EXPECT_EQ(task(ready).status, "running");
  auto sent = pass_and_wait();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& message : sent) EXPECT_EQ(message.first, "s-1");
  // Brackets of a title become blanks in the Markdown item.
  const std::string* result = message_with(sent, "图片已生成完成。");
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result->find("图片已生成完成。\n\n![图  0 ](<file:///tmp/pic-0.png>)"), std::string::npos) << *result;
  EXPECT_TRUE(result->starts_with("你正在处理一个图片生成后台回传任务。"));
  // The failed job's one picture goes out as progress first, the partial result on the next pass.
  EXPECT_NE(message_with(sent, "已生成 1/3 张。"), nullptr);
  EXPECT_NE(message_with(sent, "图片生成未完成：图片任务完成，但没有产出可展示产物。"), nullptr);
  EXPECT_EQ(task(ready).status, "completed");
  EXPECT_EQ(task(ready).metadata["notificationStatus"], "sent");
  EXPECT_EQ(task(ready).artifacts.size(), 3u);
  EXPECT_EQ(task(waiting).status, "running");
  sent = pass_and_wait();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_NE(sent[3].second.find("图片生成部分完成：已生成 1/3 张。剩余图片未完成：provider refused"), std::string::npos)
      << sent[3].second;
  EXPECT_EQ(task(partial).status, "completed");
  // Claimed once: a further pass sends nothing again.
  EXPECT_EQ(pass_and_wait().size(), 4u);
}

// One job's messages keep their order: while its progress notice is held on
// its way, the job completes and a pass comes; the result waits for the
// notice and follows it.
TEST_F(MediaFollowups, AJobsResultWaitsForItsProgressNoticeOnItsWay) {
  std::unique_lock hold(held_lock);
  hold_progress = true;
  std::string job = plant("persisting", 1);
  std::string id = follow(job, 3);
  ASSERT_TRUE(send_media_followup_message(*state).ok());
  held_changed.wait(hold, [&] { return progress_waiting; });
  auto db = open_media_jobs_db(*state).value();
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(insert_media_job_artifact(*db, job, {.kind = "media", .absolute_path = "/tmp/x.png"}).ok());
  ASSERT_TRUE(send_media_followup_message(*state).ok());
  // Not claimed while the notice is on its way.
  EXPECT_EQ(task(id).status, "running");
  hold_progress = false;
  held_changed.notify_all();
  hold.unlock();
  state->detached_work.wait_idle();
  auto sent = pass_and_wait();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].second.starts_with("你正在处理一个图片生成后台进度回传。")) << sent[0].second;
  EXPECT_NE(sent[1].second.find("图片已生成完成。"), std::string::npos) << sent[1].second;
  EXPECT_EQ(task(id).status, "completed");
}

TEST_F(MediaFollowups, ProgressNoticesGoOutWhileImagesArriveAndAFailedDeliveryEndsFailed) {
  std::string job = plant("persisting", 1);
  std::string id = follow(job, 3);
  auto sent = pass_and_wait();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].second.starts_with("你正在处理一个图片生成后台进度回传。")) << sent[0].second;
  EXPECT_NE(sent[0].second.find("已生成 1/3 张。"), std::string::npos);
  EXPECT_EQ(task(id).metadata["progressNotifiedCount"], 1);
  EXPECT_EQ(task(id).metadata["progressNotificationStatus"], "idle");
  EXPECT_EQ(pass_and_wait().size(), 1u);  // nothing new arrived

  auto db = open_media_jobs_db(*state).value();
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(insert_media_job_artifact(*db, job, {.kind = "media", .absolute_path = "/tmp/x.png"}).ok());
  fail_delivery = true;
  sent = pass_and_wait();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(task(id).status, "failed");
  EXPECT_EQ(task(id).metadata["notificationStatus"], "failed");
  EXPECT_EQ(task(id).last_error, "provider down");
}

TEST_F(MediaFollowups, AFollowUpLeftNotifyingByAnExitIsActiveAgain) {
  std::string id = follow(plant("completed", 1), 1);
  ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                for (auto& t : store_list<RuntimeTask>(store))
                  if (t.id == id) {
                    t.status = "notifying";
                    t.metadata["notificationStatus"] = "sending";
                  }
                return true;
              }).ok());
  EXPECT_TRUE(pass_and_wait().empty());
  ASSERT_TRUE(resume_interrupted_media_followups(*state).ok());
  EXPECT_EQ(task(id).status, "running");
  EXPECT_EQ(pass_and_wait().size(), 1u);
  EXPECT_EQ(task(id).status, "completed");
}

}  // namespace
}  // namespace zarvo
