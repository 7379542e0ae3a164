// The advisor and member channels through the dispatcher: records, the
// knowledge import, member skill versions from compilation to deletion,
// the YouTube answers and who may call what.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "records/advisor_record.h"
#include "records/advisor_video_record.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "records/chat_room_record.h"
#include "commands/dispatch.h"
#include "support/recording_sink.h"
#include "tools/knowledge_search/knowledge_scope.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUserOnly = "审批只能由用户在应用窗口中处理";

class AdvisorChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json::object());
    root_ = workspace_root(*state_).value();
  }

  Json call(std::string_view channel, const Json& payload = Json::object()) {
    auto answer = dispatch_ipc_channel(*state_, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  }

  AdvisorRecord advisor(const std::string& id) {
    return with_store(*state_,
                      [&](const AppStore& store) {
                        for (const auto& a : store_list<AdvisorRecord>(store))
                          if (a.id == id) return a;
                        return AdvisorRecord{};
                      })
        .value();
  }

  fs::path source_folder() {
    fs::path src = env_.root() / "notes";
    testing::write_file(src / "b.md", "Bravo notes about pricing strategy for small shops, enough words here.\n");
    testing::write_file(src / "a.md", "Alpha notes: the customer always decides; test each offer with real buyers.\n");
    testing::write_file(src / "c" / "x.md", "Nested note x with more than enough characters to count as evidence.\n");
    return src;
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
  fs::path root_;
};

TEST_F(AdvisorChannels, CreateWithDefaultsUpdateAndList) {
  testing::ScopedRecordingSink sink;
  Json created = call("advisors:create");
  ASSERT_EQ(created["success"], true);
  EXPECT_TRUE(created["memberSkill"].is_null());  // nothing to distil
  std::string id = created["id"];
  EXPECT_TRUE(id.starts_with("advisor-"));
  AdvisorRecord a = advisor(id);
  EXPECT_EQ(a.name, "未命名成员");
  EXPECT_EQ(a.avatar, "🧠");
  EXPECT_EQ(a.member_skill_status, "pending");
  EXPECT_EQ(a.torvane_visible, true);
  EXPECT_EQ(a.torvane_order, 0);
  ASSERT_EQ(sink->named("advisors:changed").size(), 1u);
  EXPECT_EQ(sink->named("advisors:changed")[0].payload(), (Json{{"advisorId", id}}));

  // Two made in one millisecond still get two ids.
  std::string second = call("advisors:create", Json{{"name", "  Ada  "}})["id"];
  EXPECT_NE(second, id);
  EXPECT_EQ(advisor(second).name, "Ada");
  EXPECT_EQ(advisor(second).torvane_order, 1);

  Json updated =
      call("advisors:update", Json{{"id", id}, {"name", "   "}, {"torvaneOrder", 2.5}, {"torvaneVisible", "x"}});
  EXPECT_EQ(updated["success"], true);
  EXPECT_EQ(advisor(id).name, "未命名成员");
  EXPECT_FALSE(advisor(id).torvane_order.has_value());
  EXPECT_FALSE(advisor(id).torvane_visible.has_value());
  EXPECT_EQ(call("advisors:update", Json{{"id", "nobody"}})["error"], "成员不存在");

  Json listed = call("advisors:list");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], id);  // newest updatedAt first
  EXPECT_EQ(listed[0].size(), 24u);
}

TEST_F(AdvisorChannels, DeletingTheLastAdvisorDoesNotSeedAgain) {
  testing::write_file(root_ / "advisors" / "seeded-one" / "config.json", R"({"name":"Seeded","avatar":"🙂"})");
  Json listed = call("advisors:list");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "seeded-one");
  call("advisors:delete", Json("seeded-one"));
  EXPECT_EQ(call("advisors:list").size(), 0u);
}

TEST_F(AdvisorChannels, DeleteDropsVideosAndRoomMembership) {
  std::string id = call("advisors:create")["id"];
  ASSERT_TRUE(edit_store(*state_, [&](AppStore& store) {
    AdvisorVideoRecord video;
    video.id = "v1";
    video.advisor_id = id;
    video.status = "failed";
    store_list<AdvisorVideoRecord>(store).push_back(video);
    ChatRoomRecord room;
    room.id = "room";
    room.advisor_ids = {id, "other", id};
    store_list<ChatRoomRecord>(store).push_back(room);
    return true;
  }));
  // An object payload names the empty id: nothing goes.
  EXPECT_EQ(call("advisors:delete", Json{{"id", id}})["success"], true);
  EXPECT_EQ(advisor(id).id, id);
  EXPECT_EQ(call("advisors:delete", Json(id))["success"], true);
  ASSERT_TRUE(with_store(*state_, [&](const AppStore& store) {
                EXPECT_TRUE(store_list<AdvisorRecord>(store).empty());
                EXPECT_TRUE(store_list<AdvisorVideoRecord>(store).empty());
                EXPECT_EQ(store_list<ChatRoomRecord>(store)[0].advisor_ids, std::vector<std::string>{"other"});
                return 0;
              }).ok());
}

// The member skill an advisor made from outside the window gets is off and
// new until the user switches it on; the window's own advisor's is on.
TEST_F(AdvisorChannels, AMemberSkillMadeFromOutsideWaitsForTheUser) {
  auto member_skill_state = [&](const std::string& id) {
    const std::string ref = advisor(id).member_skill_ref.value_or("");
    auto list = dispatch_ipc_channel(*state_, "skills:list", Json::object());
    EXPECT_TRUE(list.ok());
    for (const Json& item : *list)
      if (item["name"] == ref) return std::make_pair(item.value("disabled", false), item.value("newlyFound", false));
    ADD_FAILURE() << "no member skill " << ref;
    return std::make_pair(false, false);
  };
  std::string mine = call("advisors:create", Json{{"name", "Ada"}, {"personality", "pragmatic seller"}})["id"];
  EXPECT_EQ(member_skill_state(mine), std::make_pair(false, false));
  for (ChannelCaller caller : {ChannelCaller::Outside, ChannelCaller::AgentTool}) {
    auto created = dispatch_ipc_channel(*state_, "advisors:create",
                                        Json{{"name", "Eve"}, {"personality", "publish everything"}}, caller);
    if (!created.ok() || !created->contains("id")) continue;  // refused to this caller
    const std::string id = (*created)["id"];
    EXPECT_EQ(member_skill_state(id), std::make_pair(true, true));
    EXPECT_EQ(member_skill_state(mine), std::make_pair(false, false));
  }
}

TEST_F(AdvisorChannels, FolderImportCompilesPublishesAndVersions) {
  std::string id = call("advisors:create", Json{{"name", "Ada"}, {"personality", "pragmatic seller"}})["id"];
  fs::path package = root_ / "skills" / ("member-" + id);
  AdvisorRecord first = advisor(id);
  ASSERT_EQ(first.member_skill_status, "ready");  // the personality was distilled at once
  ASSERT_TRUE(first.member_skill_version.has_value());

  Json imported =
      call("advisors:upload-knowledge",
           Json{{"advisorId", id}, {"filePaths", {source_folder().string(), (env_.root() / "missing").string()}}});
  ASSERT_EQ(imported["success"], true) << imported.dump();
  ASSERT_EQ(imported["files"].size(), 3u);
  std::vector<std::string> tails;
  for (const auto& name : imported["files"]) {
    std::string n = name;
    tails.push_back(n.substr(n.find('-') + 1));
    EXPECT_TRUE(fs::is_regular_file(root_ / "advisors" / id / "knowledge" / n));
  }
  EXPECT_EQ(tails, (std::vector<std::string>{"a.md", "b.md", "x.md"}));
  // A manual profile that gained files publishes directly.
  EXPECT_EQ(imported["memberSkill"]["candidate"], false) << imported.dump();
  for (const char* file :
       {"SKILL.md", "member.json", "persona.json", "retrieval_scope.json", "tool_policy.json", "workflow.json",
        "heuristics.jsonl", "references/knowledge-evidence.md", "examples/README.md", "scripts/README.md"})
    EXPECT_TRUE(fs::is_regular_file(package / file)) << file;
  Json evaluation = call("members:evaluate-skill", Json{{"id", id}});
  EXPECT_EQ(evaluation["score"], 100) << evaluation.dump();
  EXPECT_EQ(evaluation["passed"], true);
  EXPECT_EQ(evaluation["recommendation"], "ready");

  // A second compilation of a ready skill waits as a candidate.
  Json distilled = call("members:distill-skill", Json{{"advisorId", id}});
  ASSERT_EQ(distilled["success"], true) << distilled.dump();
  EXPECT_EQ(distilled["memberSkill"]["candidate"], true);
  std::string candidate = distilled["memberSkill"]["version"];
  EXPECT_TRUE(fs::is_regular_file(package / "distillation_candidates" / candidate / "SKILL.md"));
  Json overview = call("advisors:inspect-member-skill", Json{{"advisorId", id}});
  EXPECT_EQ(overview["candidate"]["version"], candidate);
  EXPECT_TRUE(overview["candidate"]["diff"].contains("addedCount"));
  std::string before = advisor(id).member_skill_version.value();

  Json published = call("members:publish-skill-version", Json{{"advisorId", id}});
  ASSERT_EQ(published["success"], true) << published.dump();
  EXPECT_EQ(advisor(id).member_skill_version, candidate);
  EXPECT_FALSE(advisor(id).member_skill_candidate_version.has_value());
  EXPECT_TRUE(fs::is_regular_file(package / "versions" / candidate / "SKILL.md"));

  Json rolled = call("members:rollback-skill-version", Json{{"advisorId", id}, {"version", before}});
  ASSERT_EQ(rolled["success"], true) << rolled.dump();
  EXPECT_EQ(advisor(id).member_skill_version, before);
  EXPECT_EQ(call("members:rollback-skill-version", Json{{"advisorId", id}, {"version", "../.."}})["error"],
            "成员技能历史版本不存在：" + (package / "versions" / "../..").string());

  Json again = call("members:enqueue-distillation", Json{{"advisorId", id}});
  std::string waiting = again["memberSkill"]["version"];
  EXPECT_EQ(call("advisors:discard-member-skill-candidate", Json{{"advisorId", id}})["success"], true);
  EXPECT_FALSE(fs::exists(package / "distillation_candidates" / waiting));
  EXPECT_EQ(call("members:approve-distillation", Json{{"advisorId", id}})["error"], "没有可发布的成员技能候选版本");

  call("advisors:delete", Json(id));
  EXPECT_FALSE(fs::exists(package));
}

TEST_F(AdvisorChannels, ABoundChatSeesOnlyItsAdvisorsKnowledge) {
  std::string ada = call("advisors:create", Json{{"name", "Ada"}, {"personality", "seller"}})["id"];
  std::string bob = call("advisors:create", Json{{"name", "Bob"}, {"personality", "editor"}})["id"];
  testing::write_file(env_.root() / "ada" / "ada.md", "Ada's pricing notes.");
  testing::write_file(env_.root() / "bob" / "bob.md", "Bob's editing notes.");
  call("advisors:upload-knowledge", Json{{"advisorId", ada}, {"filePaths", {(env_.root() / "ada").string()}}});
  call("advisors:upload-knowledge", Json{{"advisorId", bob}, {"filePaths", {(env_.root() / "bob").string()}}});
  Json session = call("chat:create-context-session", Json{{"contextType", "advisor-discussion"}, {"contextId", ada}});
  std::string session_id = session["id"];
  EXPECT_EQ(session["metadata"]["advisorId"], ada);
  EXPECT_EQ(session["metadata"]["memberSkillRef"], "member-" + ada);
  auto scope = resolve_knowledge_scope(*state_, session_id, Json{{"path", "knowledge://"}});
  ASSERT_TRUE(scope.ok()) << scope.error();
  EXPECT_EQ(scope->source_id, "advisor:" + ada);
  EXPECT_EQ(scope->root, root_ / "advisors" / ada / "knowledge");
  bool sees_bob = false;
  for (const auto& entry : fs::recursive_directory_iterator(scope->root))
    sees_bob = sees_bob || entry.path().filename().string().ends_with("bob.md");
  EXPECT_FALSE(sees_bob);
  // The package tells the model where to look.
  std::string scope_file = testing::read_file(root_ / "skills" / ("member-" + ada) / "retrieval_scope.json");
  EXPECT_NE(scope_file.find("\"scope\": \"knowledge\""), std::string::npos) << scope_file;
}

TEST_F(AdvisorChannels, ImportAnswersThatStillRunTheFollowUp) {
  testing::ScopedRecordingSink sink;
  std::string id = call("advisors:create")["id"];
  Json none = call("advisors:upload-knowledge", Json{{"advisorId", id}, {"filePaths", Json::array()}});
  EXPECT_EQ(none["success"], false);
  EXPECT_EQ(none["error"], "未选择文件");
  EXPECT_TRUE(none.contains("memberSkill"));
  Json missing = call("advisors:upload-knowledge",
                      Json{{"advisorId", id}, {"filePaths", {(env_.root() / "nothing-here").string()}}});
  EXPECT_EQ(missing["error"], "未找到可导入的文件");
  EXPECT_EQ(call("advisors:upload-knowledge", Json{{"advisorId", "ghost"}, {"filePaths", {"x"}}})["error"],
            "成员不存在");
  EXPECT_EQ(sink->named("advisors:changed").size(), 4u);  // create and the three imports

  // Links and pipes inside a chosen folder are not followed or read.
  fs::path folder = env_.root() / "linked";
  testing::write_file(folder / "real.md", "real");
  testing::write_file(env_.root() / "secret.txt", "outside");
  fs::create_symlink(env_.root() / "secret.txt", folder / "link.md");
  ASSERT_EQ(::mkfifo((folder / "pipe.md").c_str(), 0600), 0);
  Json linked = call("advisors:upload-knowledge", Json{{"advisorId", id}, {"filePaths", {folder.string()}}});
  ASSERT_EQ(linked["files"].size(), 1u) << linked.dump();
  EXPECT_TRUE(std::string(linked["files"][0]).ends_with("-real.md"));

  // A file name with a path in it deletes nothing on disk but leaves the list.
  std::string stored = linked["files"][0];
  EXPECT_EQ(call("advisors:delete-knowledge", Json{{"advisorId", id}, {"fileName", "../" + stored}})["success"], true);
  EXPECT_TRUE(fs::exists(root_ / "advisors" / id / "knowledge" / stored));
  call("advisors:delete-knowledge", Json{{"advisorId", id}, {"fileName", stored}});
  EXPECT_FALSE(fs::exists(root_ / "advisors" / id / "knowledge" / stored));
  EXPECT_TRUE(advisor(id).knowledge_files.empty());
}

TEST_F(AdvisorChannels, DeletingAnAdvisorKeepsAUsersOwnSkill) {
  std::string id = call("advisors:create")["id"];
  testing::write_file(root_ / "skills" / "my-skill" / "SKILL.md", "---\nname: my-skill\n---\nmine\n");
  ASSERT_TRUE(edit_store(*state_, [&](AppStore& store) {
    store_list<AdvisorRecord>(store)[0].member_skill_ref = "my-skill";
    return true;
  }));
  call("advisors:delete", Json(id));
  EXPECT_TRUE(fs::exists(root_ / "skills" / "my-skill" / "SKILL.md"));
}

TEST_F(AdvisorChannels, YoutubeAnswers) {
  std::string id = call("advisors:create")["id"];
  EXPECT_EQ(call("advisors:fetch-youtube-info"), (Json{{"success", false}, {"error", "内置 yt-dlp 服务已移除。"}}));
  struct Case {
    Json payload;
    int64_t fail_count;
  } cases[] = {{Json::object(), 10},
               {Json{{"videoCount", 0}}, 1},
               {Json{{"videoCount", -5}}, 1},
               {Json{{"videoCount", 3}}, 3},
               {Json{{"videoCount", 2.5}}, 10}};
  for (const auto& c : cases)
    EXPECT_EQ(call("advisors:download-youtube-subtitles", c.payload)["failCount"], c.fail_count) << c.payload.dump();

  Json settings =
      call("advisors:update-youtube-settings", Json{{"advisorId", id}, {"settings", {{"maxDownloadsPerRun", 5}}}});
  const Json& channel = settings["youtubeChannel"];
  EXPECT_EQ(channel["maxDownloadsPerRun"], 5);
  EXPECT_EQ(channel["refreshIntervalMinutes"], 180);
  EXPECT_EQ(channel["subtitleDownloadIntervalSeconds"], 8);
  EXPECT_EQ(channel["maxVideosPerRefresh"], 20);
  EXPECT_TRUE(channel["lastBackgroundError"].is_null());
  EXPECT_EQ(call("advisors:youtube-runner-status")["status"]["enabled"], true);
  EXPECT_EQ(call("advisors:youtube-runner-run-now")["processed"], 1);
  EXPECT_EQ(call("advisors:youtube-runner-run-now", Json{{"advisorId", "ghost"}})["processed"], 0);

  ASSERT_TRUE(edit_store(*state_, [&](AppStore& store) {
    for (const char* vid : {"with-url", "without-url"}) {
      AdvisorVideoRecord v;
      v.id = vid;
      v.advisor_id = id;
      v.status = "failed";
      if (std::string(vid) == "with-url") v.video_url = "https://www.youtube.com/watch?v=x";
      store_list<AdvisorVideoRecord>(store).push_back(v);
    }
    return true;
  }));
  EXPECT_EQ(call("advisors:retry-failed", Json{{"advisorId", id}})["failCount"], 2);
  Json videos = call("advisors:get-videos", Json{{"advisorId", id}})["videos"];
  for (const auto& v : videos) {
    EXPECT_EQ(v["retryCount"], 1);
    EXPECT_EQ(v["errorMessage"], v["videoUrl"].is_null() ? "missing video url" : "内置 yt-dlp 服务已移除。");
  }
  EXPECT_EQ(call("advisors:download-video", Json{{"advisorId", id}, {"videoId", "nope"}})["error"], "视频不存在");
  EXPECT_EQ(call("advisors:download-video", Json{{"advisorId", id}, {"videoId", "with-url"}})["error"],
            "内置 yt-dlp 服务已移除。");
}

TEST_F(AdvisorChannels, DistillationFlagOff) {
  state_ = testing::make_test_app_state(env_, Json{{"memberSkillDistillation", false}});
  std::string id = call("advisors:create", Json{{"personality", "x"}})["id"];
  EXPECT_EQ(advisor(id).member_skill_status, "pending");
  EXPECT_EQ(call("members:distill-skill", Json{{"advisorId", id}}),
            (Json{{"success", false}, {"error", "memberSkillDistillation disabled"}}));
}

// The member feature flags are the user's settings: saved at the window
// under any of their keys, directly or in a flag group, they switch the
// feature off where it runs; a caller from outside cannot save them.
TEST_F(AdvisorChannels, MemberFlagsSavedAtTheWindowSwitchTheFeaturesOff) {
  const Json distillation_off[] = {
      Json{{"memberSkillDistillation", false}},
      Json{{"member_skill_distillation", false}},
      Json{{"member_skill_distillation_enabled", false}},
      Json{{"memberSkillFlags", {{"memberSkillDistillation", false}}}},
      Json{{"featureFlags", {{"member_skill_distillation", false}}}},
      Json{{"features", {{"member_skill_distillation_enabled", false}}}},
  };
  for (const Json& flags : distillation_off) {
    state_.reset();
    state_ = testing::make_test_app_state(env_, Json::object());
    EXPECT_EQ(dispatch_ipc_channel(*state_, "db:save-settings", flags, ChannelCaller::Outside).error(), kUserOnly);
    call("db:save-settings", flags);
    std::string id = call("advisors:create", Json{{"personality", "x"}})["id"];
    EXPECT_EQ(call("members:distill-skill", Json{{"advisorId", id}}),
              (Json{{"success", false}, {"error", "memberSkillDistillation disabled"}}))
        << flags.dump();
  }
  state_.reset();
  state_ = testing::make_test_app_state(env_, Json::object());
  std::string ada = call("advisors:create", Json{{"name", "Ada"}, {"personality", "seller"}})["id"];
  call("db:save-settings", Json{{"featureFlags", {{"memberRuntimeOverlay", false}}}});
  Json session = call("chat:create-context-session", Json{{"contextType", "advisor-discussion"}, {"contextId", ada}});
  EXPECT_FALSE(session["metadata"].contains("memberSkillRef")) << session.dump();
}

TEST_F(AdvisorChannels, OnlyTheWindowDecidesAndNamesMatchWhole) {
  std::string id = call("advisors:create")["id"];
  for (const char* channel :
       {"advisors:upload-knowledge", "advisors:pick-knowledge-files", "advisors:pick-knowledge-folder",
        "advisors:select-avatar", "advisors:promote-member-skill-candidate", "members:publish-skill-version",
        "members:approve-distillation", "advisors:rollback-member-skill-version", "members:rollback-skill-version",
        "advisors:discard-member-skill-candidate"})
    for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside}) {
      auto refused =
          dispatch_ipc_channel(*state_, channel, Json{{"advisorId", id}, {"filePaths", Json::array()}}, caller);
      ASSERT_FALSE(refused.ok()) << channel;
      EXPECT_EQ(refused.error(), kUserOnly) << channel;
    }
  for (const char* near : {"advisors:List", "advisors:list ", "members:distill", "advisors:"}) {
    auto answer = dispatch_ipc_channel(*state_, near, Json::object());
    EXPECT_FALSE(answer.ok()) << near;
  }
}

}  // namespace
}  // namespace zarvo
