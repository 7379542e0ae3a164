// The product video diagnostics snapshot over a real application state:
// which tasks count, their bounds and order, the linked job ids, the media
// job choice and the job diagnostics, and the sections that fail alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "commands/system/product_video_diagnostics.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

RuntimeTask product_task(std::string id, int64_t updated_at,
                         Json metadata = Json{{"sourceSurface", "product-video-agent"}}) {
  RuntimeTask task;
  task.id = std::move(id);
  task.task_type = "product_generation";
  task.status = "running";
  task.runtime_mode = "product";
  task.metadata = std::move(metadata);
  task.created_at = 1;
  task.updated_at = updated_at;
  return task;
}

RuntimeTrace trace_of(std::string task_id, int64_t created_at) {
  RuntimeTrace trace;
  trace.task_id = std::move(task_id);
  trace.event_type = "node.completed";
  trace.created_at = created_at;
  return trace;
}

class ProductVideoSnapshot : public ::testing::Test {
 protected:
  void make_state(std::vector<RuntimeTask> tasks, std::vector<RuntimeTrace> traces = {}) {
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->runtime_tasks = std::move(tasks);
    store->runtime_task_traces = std::move(traces);
    state_ = make_app_state(env_.app_data() / "zarvo-state.json", std::move(store), env_.home() / ".zarvo");
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
};

TEST(ProductVideoTask, Test) {
  struct Case {
    std::string task_type, runtime_mode;
    Json metadata;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{
           {"product_generation", "product", Json{{"sourceSurface", "  product-video-agent\n"}}, true},
           {"product_generation", "product", Json{{"source_surface", "product-video-agent"}}, true},
           {"product_generation", "product", Json{{"sourceSurface", "Product-Video-Agent"}}, false},
           // A non-string first key is passed over for the second.
           {"product_generation", "product", Json{{"contentType", 3}, {"content_type", "video"}}, true},
           {"product_generation", "product", Json{{"contentType", "Video"}}, false},
           {"product_generation", "product-video-render", nullptr, true},
           {"product_generation", "product", nullptr, false},
           {"product_generation", "product", Json::array({"video"}), false},
           {"Product_generation", "video", Json{{"contentType", "video"}}, false},
           {"image_generation", "video", Json{{"sourceSurface", "product-video-agent"}}, false},
       }) {
    RuntimeTask task;
    task.task_type = c.task_type;
    task.runtime_mode = c.runtime_mode;
    task.metadata = c.metadata;
    EXPECT_EQ(is_product_video_task(task), c.expected)
        << c.task_type << " " << c.runtime_mode << " " << c.metadata.dump();
  }
}

TEST_F(ProductVideoSnapshot, StoreWithoutProductVideoTasks) {
  RuntimeTask other = product_task("plain", 5, Json{{"jobId", "job-x"}});
  make_state({other}, {trace_of("plain", 9)});
  auto snapshot = product_video_diagnostics(*state_);
  ASSERT_TRUE(snapshot.ok());
  EXPECT_EQ((*snapshot)["runtimeTasks"],
            (Json{{"items", Json::array()}, {"taskCount", 0}, {"traceCount", 0}, {"traces", Json::array()}}));
  // A workspace without media jobs lists none.
  EXPECT_EQ((*snapshot)["mediaJobs"], (Json{{"items", Json::array()}, {"jobCount", 0}, {"linkedJobCount", 0}}));
  const std::string& captured = (*snapshot)["capturedAt"].get_ref<const std::string&>();
  EXPECT_FALSE(captured.empty());
  EXPECT_EQ(captured.find_first_not_of("0123456789"), std::string::npos);
  auto linked = linked_product_video_job_ids(*state_);
  ASSERT_TRUE(linked.ok());
  EXPECT_TRUE(linked->empty());
}

TEST_F(ProductVideoSnapshot, KeepsTheNewestTwentyTasksAndTheirNewestTraces) {
  std::vector<RuntimeTask> tasks;
  std::vector<RuntimeTrace> traces;
  // 21 product video tasks; "t0" is the oldest. "t5" and "t6" tie and keep store order.
  for (int i = 0; i < 21; ++i) {
    int64_t updated = i == 6 ? 100 + 5 : 100 + i;
    tasks.push_back(product_task("t" + std::to_string(i), updated,
                                 Json{{"contentType", "video"}, {"jobId", " job-" + std::to_string(i) + " "}}));
  }
  tasks.push_back(product_task("image-only", 999, Json{{"contentType", "image"}, {"jobId", "job-image"}}));
  for (int i = 0; i < 90; ++i) traces.push_back(trace_of("t" + std::to_string(1 + i % 20), 1000 + i));
  traces.push_back(trace_of("t0", 5000));
  traces.push_back(trace_of("image-only", 6000));
  make_state(tasks, traces);

  auto section = product_video_runtime_tasks(*state_);
  ASSERT_TRUE(section.ok());
  ASSERT_EQ((*section)["taskCount"], 20);
  const Json& items = (*section)["items"];
  EXPECT_EQ(items[0]["id"], "t20");
  std::vector<std::string> order;
  for (const Json& item : items) order.push_back(item["id"]);
  auto at5 = std::find(order.begin(), order.end(), "t5");
  ASSERT_NE(at5, order.end());
  EXPECT_EQ(*(at5 + 1), "t6");
  EXPECT_EQ(std::find(order.begin(), order.end(), "t0"), order.end());
  EXPECT_EQ(std::find(order.begin(), order.end(), "image-only"), order.end());

  ASSERT_EQ((*section)["traceCount"], 80);
  EXPECT_EQ((*section)["traces"][0]["createdAt"], 1089);
  EXPECT_EQ((*section)["traces"][79]["createdAt"], 1010);
  for (const Json& trace : (*section)["traces"]) {
    EXPECT_NE(trace["taskId"], "t0");
    EXPECT_NE(trace["taskId"], "image-only");
  }

  // The left-out task's job still counts as linked; the image task's does not.
  auto linked = linked_product_video_job_ids(*state_);
  ASSERT_TRUE(linked.ok());
  EXPECT_EQ(linked->size(), 21u);
  EXPECT_TRUE(linked->count("job-0"));
  EXPECT_FALSE(linked->count("job-image"));
}

TEST_F(ProductVideoSnapshot, TaskAndTraceSummaries) {
  RuntimeTask task = product_task("t1", 20,
                                  Json{{"sourceSurface", "product-video-agent"},
                                       {"assetPaths", Json::array({"a.png", "b.png"})},
                                       {"productName", std::string(200, 'n')},
                                       {"product_id", "  p-1 "},
                                       {"phase", "   "},
                                       {"platform", 7},
                                       {"media_job_ids", Json::array({" m1 ", "", 4, "m2"})}});
  task.last_error = std::string(400, 'e');
  task.owner_session_id = "s1";
  RuntimeTrace with_payload = trace_of("t1", 30);
  with_payload.payload = Json{{"text", std::string(400, 'x')}};
  with_payload.node_id = "render";
  make_state({task}, {trace_of("t1", 25), with_payload});

  auto section = product_video_runtime_tasks(*state_);
  ASSERT_TRUE(section.ok());
  const Json& item = (*section)["items"][0];
  EXPECT_TRUE(item["completedAt"].is_null());
  EXPECT_TRUE(item["currentNode"].is_null());
  EXPECT_EQ(item["ownerSessionId"], "s1");
  EXPECT_EQ(item["lastError"], std::string(178, 'e') + "..." + std::string(178, 'e'));
  const Json& meta = item["metadata"];
  EXPECT_EQ(meta["assetCount"], 2);
  EXPECT_EQ(meta["productName"], std::string(78, 'n') + "..." + std::string(78, 'n'));
  EXPECT_EQ(meta["productId"], "p-1");
  EXPECT_TRUE(meta["phase"].is_null());
  EXPECT_TRUE(meta["platform"].is_null());
  EXPECT_TRUE(meta["jobId"].is_null());
  EXPECT_EQ(meta["mediaJobIds"], (Json::array({"m1", "", 4, "m2"})));
  EXPECT_EQ(meta.size(), 17u);

  const Json& traces = (*section)["traces"];
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0]["nodeId"], "render");
  EXPECT_EQ(traces[0]["payload"]["text"], std::string(178, 'x') + "..." + std::string(178, 'x'));
  EXPECT_TRUE(traces[1]["payload"].is_null());
  EXPECT_TRUE(traces[1]["sourceTaskId"].is_null());

  auto linked = linked_product_video_job_ids(*state_);
  ASSERT_TRUE(linked.ok());
  EXPECT_EQ(*linked, (std::set<std::string>{"m1", "m2"}));
}

TEST_F(ProductVideoSnapshot, BrokenStoreLockFailsOnlyTheTaskSection) {
  make_state({product_task("t1", 1, Json{{"sourceSurface", "product-video-agent"}, {"jobId", "j"}})});
  state_->store->mark_broken();
  auto snapshot = product_video_diagnostics(*state_);
  ASSERT_TRUE(snapshot.ok());
  EXPECT_EQ((*snapshot)["runtimeTasks"], (Json{{"error", "状态锁已损坏"}}));
  // The media jobs live in their own database: a broken store lock leaves them readable.
  EXPECT_FALSE((*snapshot)["mediaJobs"].contains("error"));
  EXPECT_FALSE(linked_product_video_job_ids(*state_).ok());
}

Json job(std::string id, std::string kind) { return Json{{"jobId", std::move(id)}, {"kind", std::move(kind)}}; }

std::vector<std::string> job_ids_of(const Json& section) {
  std::vector<std::string> ids;
  for (const Json& item : section["items"])
    ids.push_back(item["jobId"].is_string() ? item["jobId"].get<std::string>() : "");
  return ids;
}

TEST(ProductVideoMediaJobs, ChoosesLinkedJobsAndRecentVideos) {
  Json items = Json::array();
  items.push_back(job("img-linked", "image"));
  items.push_back(job("img-free", "image"));
  items.push_back(Json{{"jobId", "  "}, {"id", "blank-linked"}, {"kind", "video"}});
  items.push_back(Json{{"id", "kindless-linked"}});
  items.push_back(job("img-linked", "image"));
  for (int i = 0; i < 45; ++i) items.push_back(job("v" + std::to_string(i), i % 2 ? "video" : "video_sequence"));
  items.push_back(job("late-linked", "audio"));
  std::set<std::string> linked = {"img-linked", "blank-linked", "kindless-linked", "late-linked", "old-linked", "gone"};
  std::map<std::string, Json> older = {{"old-linked", job("old-linked", "video")}};
  std::vector<std::string> asked;
  auto load = [&](const std::string& id) -> std::optional<Json> {
    asked.push_back(id);
    auto it = older.find(id);
    if (it == older.end()) return std::nullopt;
    return it->second;
  };

  Json section = product_video_media_job_section(Json{{"items", items}}, linked, load);
  std::vector<std::string> ids = job_ids_of(section);
  // img-linked, kindless-linked, then videos while fewer than 40 are chosen (38 of them),
  // the later linked audio job, then the older linked job loaded by id.
  ASSERT_EQ(ids.size(), 42u);
  EXPECT_EQ(ids[0], "img-linked");
  EXPECT_EQ(ids[1], "kindless-linked");
  EXPECT_EQ(ids[2], "v0");
  EXPECT_EQ(ids[39], "v37");
  EXPECT_EQ(ids[40], "late-linked");
  EXPECT_EQ(ids[41], "old-linked");
  EXPECT_EQ(section["jobCount"], 42);
  EXPECT_EQ(section["linkedJobCount"], 6);
  // The blank "jobId" decides: that item is passed over, and its "id" is looked up by itself.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "blank-linked"), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "img-linked"), 0);
}

TEST(ProductVideoMediaJobs, CutsToEightyAndReportsListFailures) {
  Json items = Json::array();
  std::set<std::string> linked;
  for (int i = 0; i < 80; ++i) {
    items.push_back(job("i" + std::to_string(i), "image"));
    linked.insert("i" + std::to_string(i));
  }
  linked.insert("zz-older");
  bool loaded = false;
  auto load = [&](const std::string& id) -> std::optional<Json> {
    loaded = true;
    return job(id, "video");
  };
  Json section = product_video_media_job_section(Json{{"items", items}}, linked, load);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(section["jobCount"], 80);
  EXPECT_EQ(section["linkedJobCount"], 81);
  EXPECT_EQ(section["items"][79]["jobId"], "i79");

  Json no_items = product_video_media_job_section(Json::object(), {}, load);
  EXPECT_EQ(no_items, (Json{{"items", Json::array()}, {"jobCount", 0}, {"linkedJobCount", 0}}));

  Result<Json> failed = Error{"database is locked: " + std::string(500, 'q')};
  Json error = product_video_media_job_section(failed, linked, load);
  ASSERT_TRUE(error["error"].is_string());
  EXPECT_EQ(error.size(), 1u);
  EXPECT_EQ(error["error"].get<std::string>().size(), 178u + 3 + 178);
}

TEST(MediaJobDiagnostics, ReadsTheViewByKeysOnly) {
  Json artifacts = Json::array();
  for (int i = 0; i < 12; ++i)
    artifacts.push_back(Json{{"kind", "video"},
                             {"mime_type", "video/mp4"},
                             {"relativePath", "out/" + std::to_string(i) + ".mp4"},
                             {"absolutePath", "C:\\Users\\me\\out.mp4"},
                             {"previewUrl", "   "}});
  Json events = Json::array();
  for (int i = 0; i < 12; ++i) events.push_back(Json{{"message", std::string(400, 'm')}, {"n", i}});
  Json view = {{"jobId", "j1"},
               {"kind", "video"},
               {"status", "failed"},
               {"createdAt", "2026-01-01T00:00:00Z"},
               {"provider_key", "kling"},
               {"cancelReason", nullptr},
               {"request", Json{{"prompt", "a cat"}, {"imageUrl", "https://cdn/x.png"}}},
               {"result", Json{{"message", "quota exceeded"}, {"status", "error"}}},
               {"attempt", Json{{"status", "polling"}, {"nextPollAt", 1700000000000}, {"leaseExpiresAt", nullptr}}},
               {"artifacts", artifacts},
               {"recentEvents", events}};
  Json out = media_job_diagnostics(view);
  EXPECT_EQ(out["artifactCount"], 12);
  ASSERT_EQ(out["artifacts"].size(), 8u);
  const Json& artifact = out["artifacts"][0];
  EXPECT_EQ(artifact["mimeType"], "video/mp4");
  EXPECT_EQ(artifact["relativePath"], (Json{{"kind", "relative-or-token"}, {"value", "out/0.mp4"}}));
  EXPECT_EQ(artifact["absolutePath"]["kind"], "windows-absolute");
  EXPECT_TRUE(artifact["previewUrl"].is_null());
  EXPECT_TRUE(artifact["createdAt"].is_null());
  EXPECT_EQ(out["attempt"]["nextPollAt"], 1700000000000);
  EXPECT_TRUE(out["attempt"]["leaseExpiresAt"].is_null());
  EXPECT_TRUE(out["attempt"]["retryNotBeforeAt"].is_null());
  EXPECT_EQ(out["attempt"]["status"], "polling");
  EXPECT_EQ(out["result"], (Json{{"error", "quota exceeded"}, {"status", "error"}}));
  EXPECT_EQ(out["providerKey"], "kling");
  EXPECT_TRUE(out["cancelReason"].is_null());
  ASSERT_EQ(out["recentEvents"].size(), 8u);
  EXPECT_EQ(out["recentEvents"][0]["message"].get<std::string>().size(), 148u + 3 + 148);
  // request first, then result, then artifacts, at most 20.
  const Json& samples = out["pathSamples"];
  ASSERT_EQ(samples.size(), 20u);
  EXPECT_EQ(samples[0], (Json{{"kind", "http-url"}, {"label", "imageUrl"}, {"value", "https://cdn/x.png"}}));
  EXPECT_EQ(samples[1]["label"], "absolutePath");
  EXPECT_EQ(samples[2]["label"], "artifact");
  EXPECT_EQ(samples[2]["value"], "video/mp4");

  for (const Json& odd : {Json(nullptr), Json::array({1}), Json("view")}) {
    Json empty = media_job_diagnostics(odd);
    EXPECT_EQ(empty["artifactCount"], 0);
    EXPECT_EQ(empty["artifacts"], Json::array());
    EXPECT_EQ(empty["pathSamples"], Json::array());
    EXPECT_EQ(empty["recentEvents"], Json::array());
    EXPECT_TRUE(empty["jobId"].is_null());
    EXPECT_EQ(empty["attempt"].size(), 8u);
    EXPECT_TRUE(empty["attempt"]["status"].is_null());
    EXPECT_EQ(empty["result"], (Json{{"error", nullptr}, {"status", nullptr}}));
  }
  Json with_int_time = media_job_diagnostics(Json{{"attempt", Json{{"retry_not_before_at", 42}}}});
  EXPECT_EQ(with_int_time["attempt"]["retryNotBeforeAt"], 42);
}

}  // namespace
}  // namespace zarvo
