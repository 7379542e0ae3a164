// The spaces channels through the real program: a space created, renamed,
// switched to by a bare id and deleted, with its folders and events; refused
// ids, and a stored space ".." that can never take the workspace base along.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::reply_value;
using testing::TempEnv;

TEST(SpacesE2e, CreateRenameSwitchDelete) {
  TempEnv env;
  fs::path spaces = env.home() / ".zarvo" / "spaces";
  HeadlessSession app(ZARVO_PROGRAM);

  Json created = reply_value(app.invoke(1, "spaces:create", Json{{"name", "  春季品牌  "}}));
  std::string id = created["activeSpaceId"];
  EXPECT_EQ(created["space"]["name"], "春季品牌");
  EXPECT_EQ(created["space"]["kind"], "brand");
  for (const char* folder : {"manuscripts", "knowledge", "media", "cover", "torvane", "memory", "assets", "chatrooms"})
    EXPECT_TRUE(fs::is_directory(spaces / id / folder)) << folder;
  app.wait_for([](const Json& line) { return line.value("event", "") == "space:changed"; });
  EXPECT_EQ(app.events("space:changed").front(), (Json{{"spaceId", id}, {"activeSpaceId", id}}));

  Json listed = reply_value(app.invoke(2, "spaces:list", nullptr));
  EXPECT_EQ(listed["activeSpaceId"], id);
  EXPECT_EQ(listed["spaces"].back()["name"], "春季品牌");

  Json renamed = reply_value(app.invoke(3, "spaces:rename", Json{{"id", id}, {"name", "夏季品牌"}}));
  EXPECT_EQ(renamed["renamedActiveSpace"], true);
  Json rename_event = app.wait_for([](const Json& line) {
    return line.value("event", "") == "space:changed" && line["payload"].value("changeType", "") == "rename";
  });
  EXPECT_EQ(rename_event["payload"]["spaceName"], "夏季品牌");

  EXPECT_EQ(reply_value(app.invoke(4, "spaces:switch", Json("default"))),
            (Json{{"success", true}, {"activeSpaceId", "default"}}));
  EXPECT_EQ(reply_value(app.invoke(5, "spaces:delete", Json{{"id", id}}))["deletedActiveSpace"], false);
  EXPECT_FALSE(fs::exists(spaces / id));
  EXPECT_EQ(reply_value(app.invoke(6, "spaces:delete", Json("default"))),
            (Json{{"success", false}, {"error", "默认空间不能删除"}}));
  Json unknown = app.invoke(7, "spaces:delete", Json("space-unknown"));
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_EQ(unknown["error"], "空间不存在");
  EXPECT_EQ(reply_value(app.invoke(8, "spaces:switch", Json{{"spaceId", "space-unknown"}})),
            (Json{{"success", false}, {"error", "空间不存在"}}));
  EXPECT_EQ(app.finish(), 0);
}

TEST(SpacesE2e, AStoredDotDotSpaceCannotReachTheBase) {
  TempEnv env;
  AppStore store;
  store.settings = Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl}};
  store.spaces = {SpaceRecord{"default", "默认空间", "1", "1"}, SpaceRecord{"..", "escape", "1", "1"},
                  SpaceRecord{"a/..", "escape", "1", "1"}};
  store.active_space_id = "default";
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  fs::path base = env.home() / ".zarvo";
  testing::write_file(base / "keep.txt", "the base stays whole");
  HeadlessSession app(ZARVO_PROGRAM);

  Json refused{{"success", false}, {"error", "空间 id 无效"}};
  int id = 1;
  for (const char* space : {"..", "a/.."}) {
    EXPECT_EQ(reply_value(app.invoke(id++, "spaces:delete", Json(space))), refused) << space;
    EXPECT_EQ(reply_value(app.invoke(id++, "spaces:switch", Json{{"spaceId", space}})), refused) << space;
  }
  EXPECT_EQ(reply_value(app.invoke(id++, "spaces:list", nullptr))["spaces"].size(), 3u);
  EXPECT_EQ(app.finish(), 0);
  EXPECT_EQ(testing::read_file(base / "keep.txt"), "the base stays whole");
  EXPECT_TRUE(app.events("space:changed").empty());
}

}  // namespace
}  // namespace zarvo
