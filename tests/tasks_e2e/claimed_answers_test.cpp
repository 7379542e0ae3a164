// Answers that must not claim what did not happen, through `zarvo --headless`:
// a permission resolved that the bridge never held, a task switch of an id no
// task has, a manuscript read of a missing file or of no path, and a
// manuscript name holding a NUL (which the file system would cut short).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct Program {
  testing::HeadlessSession zarvo{ZARVO_PROGRAM};
  int id = 1;
  Json ask(const std::string& channel, const Json& payload) { return zarvo.invoke(id++, channel, payload); }
  Json ok(const std::string& channel, const Json& payload) { return testing::reply_value(ask(channel, payload)); }
  // The refusal's text: the call's error, or a `{success: false, error}` value's.
  std::string refusal(const std::string& channel, const Json& payload) {
    Json reply = ask(channel, payload);
    if (reply.contains("error") && reply["error"].is_string()) return reply["error"];
    const Json value = reply.value("value", Json());
    if (value.is_object() && value.value("success", true) == false && value["error"].is_string()) return value["error"];
    return "(no refusal) " + reply.dump();
  }
};

TEST(ClaimedAnswersHeadless, PermissionsAndTaskSwitchesOfNothingAreRefused) {
  testing::TempEnv env;
  Program p;
  for (const Json& payload : {Json::object(), Json{{"permissionId", "p-1"}, {"decision", "allow"}}, Json(nullptr)})
    EXPECT_EQ(p.refusal("session-bridge:resolve-permission", payload), "没有待处理的权限请求") << payload.dump();
  EXPECT_EQ(p.ok("session-bridge:list-permissions", Json::object()), Json::array());

  Json added = p.ok("torvane:runner-add-scheduled",
                    Json{{"name", "早报"}, {"prompt", "写早报"}, {"mode", "daily"}, {"time", "08:00"}});
  const std::string task_id = added["task"]["id"];
  std::string definition_id;
  for (const Json& definition : p.ok("torvane:runner-list-job-definitions", Json::object()))
    if (definition.value("sourceTaskId", "") == task_id) definition_id = definition["id"];
  ASSERT_FALSE(definition_id.empty());
  for (const std::string& id : {std::string("no-such-task"), definition_id, std::string()}) {
    EXPECT_EQ(p.refusal("torvane:runner-set-scheduled-enabled", Json{{"taskId", id}, {"enabled", false}}),
              "定时任务不存在")
        << id;
    EXPECT_EQ(p.refusal("torvane:runner-set-long-cycle-enabled", Json{{"taskId", id}, {"enabled", false}}),
              "长周期任务不存在")
        << id;
  }
  // The task itself is still on; its own id switches it.
  EXPECT_EQ(p.ok("torvane:runner-list-scheduled", Json::object())[0]["enabled"], true);
  p.ok("torvane:runner-set-scheduled-enabled", Json{{"taskId", task_id}, {"enabled", false}});
  EXPECT_EQ(p.ok("torvane:runner-list-scheduled", Json::object())[0]["enabled"], false);
  ASSERT_EQ(p.zarvo.finish(), 0);
}

TEST(ClaimedAnswersHeadless, ManuscriptReadsOfNothingAndNamesWithANulAreRefused) {
  testing::TempEnv env;
  Program p;
  p.ok("manuscripts:create-file", Json{{"name", "kept.md"}, {"content", "正文"}});
  EXPECT_EQ(p.ok("manuscripts:read", Json("kept.md"))["content"], "正文");
  const struct {
    Json payload;
    const char* refusal;
  } reads[] = {
      {Json("missing.md"), "稿件不存在"},
      {Json("notes/missing.md"), "稿件不存在"},
      {Json{{"path", "../../../etc/passwd"}}, "缺少稿件路径"},
      {Json("  "), "缺少稿件路径"},
      {Json(nullptr), "缺少稿件路径"},
      {Json(std::string("kept.md\0x", 9)), "稿件路径不能包含空字符"},
  };
  for (const auto& read : reads)
    EXPECT_EQ(p.refusal("manuscripts:read", read.payload), read.refusal) << read.payload.dump();
  EXPECT_NE(p.refusal("manuscripts:read", Json("../../../etc/passwd")).find("outside"), std::string::npos);

  const std::string nul_name("a\0PWN.md", 8);
  EXPECT_EQ(p.refusal("manuscripts:create-file", Json{{"name", nul_name}, {"content", "x"}}), "稿件路径不能包含空字符");
  EXPECT_EQ(p.refusal("manuscripts:save", Json{{"path", nul_name}, {"content", "x"}}), "稿件路径不能包含空字符");
  ASSERT_EQ(p.zarvo.finish(), 0);
  // Nothing under the cut-short name was written anywhere in the home.
  for (const auto& entry : fs::recursive_directory_iterator(env.home())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name != "a" && name != "a.md") << entry.path();
  }
}

}  // namespace
}  // namespace zarvo
