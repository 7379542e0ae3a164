// The knowledge view's 索引 tab in the real window under Xvfb. After the
// start-up index run over an advisor's knowledge folder (a Markdown note and
// a picture), the dashboard shows the advisor's scope with its six lanes as
// bars. The status bar's full rebuild asks for a confirmation naming the
// visual model, and once confirmed its progress ends with a new last indexed
// time, which the dashboard shows too. Files dropped into a registered folder
// while the tab is open show as a run in progress, and the folder's scope
// counts them alike in every lane once the run has ended.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "records/advisor_record.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "app_state/settings_keys.h"
#include "helpers/text_encodings.h"
#include "knowledge/document_sources.h"
#include "support/loopback_server.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The advisor "窗口成员" in the stored store, its knowledge folder holding a
// Markdown note and a 1×1 PNG, as a person's import leaves them.
void add_advisor_with_files_to(AppState& state) {
  auto folder = advisor_knowledge_dir(state, "window-member");
  ASSERT_TRUE(folder.ok()) << folder.error();
  testing::write_file(folder.value() / "notes.md", "# 选题笔记\n\n窗口成员的第一条知识：短视频开头三秒决定留存。\n");
  auto png = decode_base64_strict(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==", true);
  ASSERT_TRUE(png.ok()) << png.error();
  testing::write_file(folder.value() / "chart.png", png.value());
  ASSERT_TRUE(change_store(state, [](AppStore& store) {
                AdvisorRecord advisor;
                advisor.id = "window-member";
                advisor.name = "窗口成员";
                advisor.knowledge_files = {"chart.png", "notes.md"};
                advisor.created_at = "1700000000000";
                advisor.updated_at = "1700000000000";
                store_list<AdvisorRecord>(store).push_back(advisor);
                return true;
              }).ok());
}

void add_advisor_with_files(const testing::TempEnv& env) {
  testing::change_stored_home(env, [&](AppState& state) { add_advisor_with_files_to(state); });
}

TEST(KnowledgeWindow, FileIndexShowsAnAdvisorScopeWithItsSixLanesAfterTheStartUpRun) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  add_advisor_with_files(env);
  if (HasFatalFailure()) return;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=file-index");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the index tab is not checked";
  EXPECT_EQ(result["startsOnChat"], true) << run.line;
  EXPECT_EQ(result["startupIdle"], true) << run.line;
  EXPECT_EQ(result["indexTab"], true) << run.line;
  EXPECT_TRUE(result["dashboardError"].is_null()) << run.line;
  const Json lane_ids =
      Json::array({"discovery", "canonical_parse", "text_index", "citation_anchor", "visual_index", "retry_queue"});
  EXPECT_EQ(result["overallLanes"], lane_ids) << run.line;
  EXPECT_EQ(result["scopeId"], "advisor:window-member") << run.line;
  EXPECT_EQ(result["scopeName"], "窗口成员 知识库") << run.line;
  EXPECT_EQ(result["scopeType"], "成员") << run.line;
  EXPECT_EQ(result["scopeFiles"], "2 个文件") << run.line;
  Json& lanes = result["lanes"];
  ASSERT_TRUE(lanes.is_array() && lanes.size() == 6) << run.line;
  const Json labels = Json::array({"文件发现", "内容解析", "文本索引", "引用锚点", "视觉索引", "失败重试"});
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(lanes[i]["lane"], lane_ids[i]) << run.line;
    EXPECT_EQ(lanes[i]["label"], labels[i]) << run.line;
    EXPECT_EQ(lanes[i]["bar"], true) << run.line;
  }
  EXPECT_EQ(lanes[0]["count"], "2 / 2") << run.line;
  EXPECT_EQ(lanes[0]["status"], "完成") << run.line;
  EXPECT_EQ(lanes[5]["count"], "0 / 0") << run.line;
  EXPECT_EQ(lanes[5]["status"], "完成") << run.line;
  // The picture is the scope's one visual candidate.
  const std::string visual = lanes[4]["count"].get<std::string>();
  EXPECT_EQ(visual.substr(visual.size() - 4), " / 1") << run.line;

  EXPECT_TRUE(result["startupError"].is_null()) << run.line;
  // Both files parsed, the note cut into blocks with anchors.
  EXPECT_EQ(lanes[1]["count"], "2 / 2") << run.line;
  EXPECT_EQ(lanes[1]["status"], "完成") << run.line;
  EXPECT_EQ(lanes[2]["status"], "完成") << run.line;
  EXPECT_EQ(lanes[3]["status"], "完成") << run.line;
  EXPECT_NE(lanes[3]["count"], "0 / 0") << run.line;
  // Without a vision model the small picture keeps only its file metadata.
  EXPECT_EQ(lanes[4]["count"], "0 / 1") << run.line;
  EXPECT_EQ(lanes[4]["metadataOnly"], "仅元数据 1") << run.line;
  // The lane says why the picture waits.
  EXPECT_EQ(lanes[4]["reason"], "图片太小，只保留文件元数据") << run.line;
  EXPECT_TRUE(lanes[4]["failed"].is_null()) << run.line;
  EXPECT_EQ(result["overallFiles"], "2 / 2 个文件") << run.line;
  // Every file is indexed and the picture cannot go further without a
  // vision model: the scope is not headed "待处理" for good.
  EXPECT_EQ(result["scopeStatus"], "完成") << run.line;
}

TEST(KnowledgeWindow, IndexStatusFullRebuildIsConfirmedAndEndsWithANewLastIndexedTime) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  add_advisor_with_files(env);
  if (HasFatalFailure()) return;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=index-status");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the index tab is not checked";
  EXPECT_EQ(result["startupIdle"], true) << run.line;
  EXPECT_EQ(result["buttons"], Json::array({"全量重建", "重建全文索引", "重建块与锚点", "打开索引文件夹"})) << run.line;
  ASSERT_TRUE(result["confirmation"].is_string()) << run.line;
  EXPECT_NE(result["confirmation"].get<std::string>().find("视觉模型"), std::string::npos) << run.line;
  EXPECT_EQ(result["confirmGone"], true) << run.line;
  EXPECT_EQ(result["notice"], "已请求全量重建") << run.line;
  EXPECT_EQ(result["phase"], "已结束") << run.line;
  EXPECT_EQ(result["percent"], "100%") << run.line;

  EXPECT_TRUE(result["lastError"].is_null()) << run.line;
  ASSERT_TRUE(result["lastAfter"].is_string()) << run.line;
  EXPECT_FALSE(result["lastAfter"].get<std::string>().empty()) << run.line;
  EXPECT_NE(result["lastAfter"], result["lastBefore"]) << run.line;
  EXPECT_NE(result["lastShown"], "尚未索引") << run.line;
  EXPECT_EQ(result["dashboardLast"], result["lastShown"]) << run.line;
}

// A visual model on 127.0.0.1 that answers no request before it is
// released (then each with a failure), so an index run that reaches a
// picture stays in progress until the check has seen it.
class HeldVisualModel {
 public:
  HeldVisualModel() {
    server_.Post(".*", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      ++requests_;
      released_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
      res.status = 500;
      res.set_content(R"({"error":{"message":"held model"}})", "application/json");
    });
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~HeldVisualModel() {
    release();
    server_.stop();
    thread_.join();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }
  int requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  int requests_ = 0;
};

TEST(KnowledgeWindow, FilesDroppedIntoARegisteredFolderShowAsALiveRunAndCountAlikeInEveryLane) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  HeldVisualModel model;
  const fs::path folder = env.home() / "live-docs";
  testing::write_file(folder / "a.md", "# A\n\nThe first note.\n");
  testing::change_stored_home(env, [&](AppState& state) {
    auto saved =
        save_document_source(nullptr, state, "tracked-folder", folder, "live-docs", false, std::string("live-docs"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(change_store(state, [&](AppStore& store) {
                  Json& settings = store_settings(store);
                  settings[settings_key::kVisualIndexEndpoint] = model.endpoint();
                  settings[settings_key::kVisualIndexModel] = "held-vision";
                  settings[settings_key::kVisualIndexApiKey] = "sk-held";
                  return true;
                }).ok());
  });
  if (HasFatalFailure()) return;
  // The page's two words, as they reach the log: then the drop, then the release.
  std::atomic<bool> stop{false};
  std::atomic<bool> dropped{false};
  std::thread follower([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!stop && std::chrono::steady_clock::now() < until) {
      if (!dropped && testing::home_logs_hold(env, "scope=index-check event=tab-open")) {
        for (int i = 0; i < 30; ++i)
          testing::write_file(folder / ("note-" + std::to_string(i) + ".md"),
                              "# Note " + std::to_string(i) + "\n\nDropped while the tab was open.\n");
        testing::write_file(folder / "picture.png", testing::png_bytes(128, 128, 7));
        dropped = true;
      }
      if (dropped && testing::home_logs_hold(env, "scope=index-check event=run-seen")) {
        model.release();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    model.release();
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=index-live");
  stop = true;
  follower.join();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the index tab is not checked";
  EXPECT_EQ(result["startupIdle"], true) << run.line;
  EXPECT_EQ(result["filesBefore"], "1 个文件") << run.line;
  EXPECT_TRUE(dropped) << run.line;
  // The run was shown while it worked: the picture held it at the model.
  EXPECT_EQ(result["sawWorking"], true) << run.line;
  EXPECT_GE(model.requests(), 1) << run.line;
  EXPECT_EQ(result["runEnded"], true) << run.line;
  // Every lane of the folder counts the same files, all of them.
  ASSERT_TRUE(result["filesAfter"].is_string()) << run.line;
  const std::string files = result["filesAfter"].get<std::string>();
  const int count = std::atoi(files.c_str());
  EXPECT_GE(count, 31) << run.line;
  EXPECT_EQ(files, std::to_string(count) + " 个文件") << run.line;
  EXPECT_EQ(result["discoveryAfter"], std::to_string(count) + " / " + std::to_string(count)) << run.line;
  EXPECT_EQ(result["parseAfter"], std::to_string(count) + " / " + std::to_string(count)) << run.line;
}

}  // namespace
}  // namespace zarvo
