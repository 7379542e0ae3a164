// The package script, post binding and layout channels over real folders.
#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "app_state/approval_access.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/manuscripts/package_sync.h"
#include "commands/manuscripts/post/post_channels.h"
#include "helpers/file_utils.h"
#include "manuscripts_fixture.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class PackageChannels : public testing::ManuscriptsHome {
 protected:
  void SetUp() override {
    ManuscriptsHome::SetUp();
    write_file(root_ / "pkg" / "manifest.json", R"({"packageKind": "video", "title": "V"})");
    write_file(root_ / "post" / "manifest.json", R"({"packageKind": "post"})");
  }
};

using testing::refusal;

TEST_F(PackageChannels, StateAndScript) {
  EXPECT_EQ(ok("manuscripts:get-package-state", " pkg ")["state"]["manifest"]["packageKind"], "video");
  EXPECT_EQ(ok("manuscripts:get-package-state", {{"filePath", "pkg"}}), refusal("filePath is required"));
  fs::create_directories(root_ / "plain");
  for (const char* channel : {"manuscripts:get-package-script-state", "manuscripts:update-package-script",
                              "manuscripts:confirm-package-script"}) {
    EXPECT_EQ(ok(channel, Json::object()), refusal("filePath is required")) << channel;
    EXPECT_EQ(ok(channel, {{"filePath", "plain"}}), refusal("Not a manuscript package")) << channel;
    EXPECT_EQ(call(channel, {{"filePath", "../x"}}).error(), "Path is outside manuscripts root");
  }
  EXPECT_EQ(ok("manuscripts:get-package-state", "plain"), refusal("Not a manuscript package"));

  Json updated = ok("manuscripts:update-package-script", {{"filePath", "pkg"}, {"content", "  the script \n"}});
  EXPECT_EQ(updated["script"], (Json{{"approval", {{"status", "draft"}}}, {"body", "the script"}}));
  EXPECT_EQ(text(root_ / "pkg" / "content.md"), "the script");
  Json manifest = read_json_or_default(root_ / "pkg" / "manifest.json", nullptr);
  EXPECT_EQ(manifest["entry"], "content.md");
  EXPECT_TRUE(manifest["updatedAt"].is_number_integer());
  EXPECT_EQ(ok("manuscripts:get-package-script-state", {{"filePath", "pkg"}})["script"]["body"], "the script");

  write_file(root_ / "pkg" / "manifest.json", R"({"entry": ""})");
  EXPECT_EQ(ok("manuscripts:get-package-script-state", {{"filePath", "pkg"}})["script"]["body"], "");
  write_file(root_ / "pkg" / "manifest.json", R"({"entry": "../../escape.md"})");
  EXPECT_EQ(call("manuscripts:update-package-script", {{"filePath", "pkg"}, {"content", "x"}}).error(),
            "Invalid package entry");
  EXPECT_FALSE(fs::exists(root_.parent_path() / "escape.md"));
  write_file(root_ / "pkg" / "manifest.json", "[1]");
  ok("manuscripts:update-package-script", {{"filePath", "pkg"}, {"content", "y"}});
  EXPECT_EQ(read_json_or_default(root_ / "pkg" / "manifest.json", nullptr), Json::parse("[1]"));
  write_file(root_ / "pkg" / "manifest.json", "{broken");
  EXPECT_EQ(call("manuscripts:update-package-script", {{"filePath", "pkg"}, {"content", "z"}}).error(),
            "manifest.json cannot be read: not valid JSON");
  EXPECT_EQ(text(root_ / "pkg" / "manifest.json"), "{broken");
  EXPECT_EQ(text(root_ / "pkg" / "content.md"), "y");

  RuntimeApprovalRecord pending;
  pending.approval_id = "a1";
  pending.source_key = "pkg";
  pending.status = "pending";
  ASSERT_TRUE(register_runtime_approval(*state_, pending).ok());
  Json confirmed = ok("manuscripts:confirm-package-script", Json::array({"pkg"}));
  EXPECT_EQ(confirmed["script"]["approval"]["status"], "confirmed");
  EXPECT_TRUE(confirmed["script"]["approval"]["confirmedAt"].is_number_integer());
  auto again = resolve_runtime_approval_by_source_key(*state_, "pkg", true);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->has_value());  // the pending approval was resolved
  EXPECT_EQ(ok("manuscripts:confirm-package-script", Json::array({"pkg", "x"})), refusal("filePath is required"));
  for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside}) {
    auto refused = call("manuscripts:confirm-package-script", {{"filePath", "pkg"}}, caller);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "审批只能由用户在应用窗口中处理");
  }
  EXPECT_EQ(editor_project_script_state(Json::parse(R"({"ai": {"scriptApproval": null}})"))["approval"], nullptr);
  EXPECT_EQ(editor_project_script_state(Json::parse(R"({"script": {"body": 4}})"))["body"], "");
}

TEST_F(PackageChannels, PostBindingsAndVariants) {
  struct Key {
    const char* name;
    const char* key;
  } keys[] = {
      {"My Travel Blog", "my-travel-blog"}, {"  xhs  ", "xhs"}, {"a/b!!c", "a-b-c"}, {"_x_", "_x_"}, {"-a-", "a"}};
  for (const Key& k : keys) EXPECT_EQ(*normalize_platform_key(std::string(k.name)), k.key) << k.name;
  EXPECT_EQ(normalize_platform_key(std::string("小红书")).error(), "platform is required");

  EXPECT_EQ(call("manuscripts:read-post-variant", Json::object()).error(), "platform is required");
  EXPECT_EQ(ok("manuscripts:read-post-variant", {{"platform", "xhs"}}), refusal("filePath is required"));
  EXPECT_EQ(ok("manuscripts:get-post-bindings", "post")["bindings"]["targets"], Json::array());
  EXPECT_EQ(ok("manuscripts:update-post-bindings", {{"filePath", "../outside"}, {"bindings", Json::array()}}),
            refusal("bindings must be an object"));
  EXPECT_EQ(call("manuscripts:get-post-bindings", {{"filePath", "pkg"}}).error(), "Only post packages are supported");
  write_file(root_ / "mixed" / "manifest.json", R"({"kind": "article", "packageKind": "post"})");
  EXPECT_EQ(call("manuscripts:get-post-bindings", {{"filePath", "mixed"}}).error(), "Only post packages are supported");

  Json saved = ok("manuscripts:save-post-variant",
                  {{"filePath", " "}, {"path", "post"}, {"platform", "XHS"}, {"content", " v1 "}});
  EXPECT_EQ(saved["variantPath"], "variants/xhs.md");
  EXPECT_EQ(text(root_ / "post" / "variants" / "xhs.md"), "v1");
  EXPECT_EQ(saved["bindings"]["targets"],
            Json::parse(R"([{"platform": "xhs", "status": "draft", "variantPath": "variants/xhs.md"}])"));
  Json bindings = saved["bindings"];
  bindings["targets"][0]["status"] = "published";
  bindings["sources"] = Json::array({Json{{"url", "x"}}});
  ok("manuscripts:update-post-bindings", {{"filePath", "post"}, {"bindings", bindings}});
  ok("manuscripts:save-post-variant", {{"filePath", "post"}, {"platform", "xhs"}, {"content", "v2"}});
  Json after = ok("manuscripts:get-post-bindings", {{"filePath", "post"}})["bindings"];
  ASSERT_EQ(after["targets"].size(), 1u);
  EXPECT_EQ(after["targets"][0]["status"], "published");
  EXPECT_EQ(after["sources"].size(), 1u);
  EXPECT_EQ(ok("manuscripts:read-post-variant", {{"filePath", "post"}, {"platform", "xhs"}})["content"], "v2");
  EXPECT_EQ(ok("manuscripts:read-post-variant", {{"filePath", "post"}, {"platform", "wechat"}})["content"], "");
  EXPECT_TRUE(read_json_or_default(root_ / "post" / "manifest.json", nullptr)["updatedAt"].is_number_integer());
  Json emptied = ok("manuscripts:update-post-bindings", {{"filePath", "post"}});
  EXPECT_EQ(emptied["bindings"], read_json_or_default(root_ / "post" / "bindings.json", nullptr));
  EXPECT_EQ(emptied["bindings"]["targets"], Json::array());
  write_file(root_ / "post" / "bindings.json", "[1]");
  EXPECT_EQ(ok("manuscripts:get-post-bindings", "post")["bindings"], Json::parse("[1]"));
  EXPECT_EQ(
      ok("manuscripts:save-post-variant", {{"filePath", "post"}, {"platform", "a"}})["bindings"]["targets"].size(), 1u);
  // A manifest that cannot be read is never replaced by the stamp.
  write_file(root_ / "post" / "manifest.json", R"({"packageKind": "post")");
  EXPECT_FALSE(call("manuscripts:save-post-variant", {{"filePath", "post"}, {"platform", "a"}}).ok());
  EXPECT_EQ(text(root_ / "post" / "manifest.json"), R"({"packageKind": "post")");
}

TEST_F(PackageChannels, Layouts) {
  fs::path file = *workspace_root(*state_) / "manuscript-layouts.json";
  EXPECT_EQ(ok("manuscripts:get-layout", nullptr), Json::object());
  EXPECT_FALSE(fs::exists(file));
  for (Json layout : {Json::parse("[1, 2]"), Json(nullptr), Json{{"panes", {{"tree", 240}}}}}) {
    EXPECT_EQ(ok("manuscripts:save-layout", layout), (Json{{"success", true}}));
    EXPECT_EQ(ok("manuscripts:get-layout", Json::object()), layout);
  }
  write_file(file, "not json");
  EXPECT_FALSE(call("manuscripts:get-layout", nullptr).ok());
}

}  // namespace
}  // namespace zarvo
