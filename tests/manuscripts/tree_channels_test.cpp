// The "manuscripts:" router and its tree channels over a real manuscripts
// root: unknown names, list, read, delete, create, move, rename and the
// conversion into a package, with every refusal.
#include <gtest/gtest.h>


#include "app_state/app_state.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/manuscripts/manuscripts_channel.h"
#include "commands/manuscripts/tree/tree_channels.h"
#include "helpers/file_utils.h"
#include "manuscripts_fixture.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

using ManuscriptChannels = testing::ManuscriptsHome;

using testing::refusal;

TEST_F(ManuscriptChannels, UnknownNamesStopAtTheRouter) {
  for (const char* name : {"manuscripts:unknown", "manuscripts:add-package-track", "manuscripts:ffmpeg-edit",
                           "manuscripts:render-remotion-video", "manuscripts:generate-richpost-page-pla",
                           "manuscripts:render-richpost-page"}) {
    auto answer = call(name, nullptr);
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error(), "Zarvo host does not recognize channel `" + std::string(name) + "`.");
    auto direct = handle_manuscripts_channel(*state_, name, nullptr, ChannelCaller::AgentTool);
    ASSERT_TRUE(std::holds_alternative<ChannelFailed>(direct)) << name;
  }
  EXPECT_FALSE(channel_handled(handle_manuscripts_channel(*state_, "manuscript:list", nullptr, ChannelCaller::Window)));
  EXPECT_FALSE(
      channel_handled(handle_manuscripts_channel(*state_, "Manuscripts:list", nullptr, ChannelCaller::Window)));
}

TEST_F(ManuscriptChannels, ListAndRead) {
  fs::remove_all(root_);
  EXPECT_EQ(ok("manuscripts:list", nullptr), Json::array());
  EXPECT_TRUE(fs::is_directory(root_));
  write_file(root_ / "notes" / "a.md", "# A\nbody");
  write_file(root_ / "notes" / "b.txt", "x");
  write_file(root_ / "pkg" / "manifest.json", R"({"title": "P", "entry": "draft.md"})");
  write_file(root_ / "pkg" / "draft.md", "package text");
  Json list = ok("manuscripts:list", nullptr);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "notes");
  EXPECT_EQ(list[0]["children"].size(), 1u);
  EXPECT_EQ(list[1]["isDirectory"], false);
  EXPECT_FALSE(list[1].contains("children"));

  Json read = ok("manuscripts:read", "notes\\a.md");
  EXPECT_EQ(read["content"], "# A\nbody");
  EXPECT_EQ(read["metadata"], (Json{{"draftType", "unknown"}, {"id", "notes-a-md"}, {"title", "a"}}));
  // No path names no manuscript (the root is none), and a missing file is no text.
  EXPECT_EQ(ok("manuscripts:read", 5), (Json{{"error", "缺少稿件路径"}, {"success", false}}));
  EXPECT_EQ(ok("manuscripts:read", "notes/none.md"), (Json{{"error", "稿件不存在"}, {"success", false}}));
  Json package = ok("manuscripts:read", "pkg");
  EXPECT_EQ(package["content"], "package text");
  EXPECT_EQ(package["metadata"]["title"], "P");
  write_file(root_ / "pkg" / "manifest.json", "{bad");
  EXPECT_EQ(ok("manuscripts:read", "pkg"), (Json{{"content", ""}, {"metadata", Json::object()}}));
  // An absolute path outside the root is refused, existing or not.
  write_file(env_.root() / "outside.md", "secret");
  for (fs::path outside : {env_.root() / "outside.md", env_.root() / "missing.md"}) {
    auto answer = call("manuscripts:read", outside.string());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Path is outside manuscripts root");
  }
  EXPECT_EQ(ok("manuscripts:read", (root_ / "notes" / "a.md").string())["content"], "# A\nbody");
}

TEST_F(ManuscriptChannels, CreateAndDelete) {
  EXPECT_EQ(ok("manuscripts:create-file", {{"name", "Plan"}, {"content", "  hello\n"}}),
            (Json{{"path", "Plan.md"}, {"success", true}}));
  EXPECT_EQ(text(root_ / "Plan.md"), "hello");
  EXPECT_EQ(ok("manuscripts:create-file", {{"parentPath", "a\\b"}, {"name", "c"}})["path"], "a/b/c.md");
  EXPECT_TRUE(fs::is_regular_file(root_ / "a" / "b" / "c.md"));
  EXPECT_EQ(ok("manuscripts:create-file", {{"name", "notes.txt"}})["path"], "notes.txt.md");
  EXPECT_EQ(ok("manuscripts:create-file", {{"name", "Plan"}, {"content", "other"}}),
            refusal("目标位置已存在同名文件或文件夹"));
  EXPECT_EQ(text(root_ / "Plan.md"), "hello");
  EXPECT_EQ(ok("manuscripts:create-file", {{"name", "Post A"}, {"kind", "Post "}, {"content", "x"}})["path"], "Post A");
  EXPECT_EQ(read_json_or_default(root_ / "Post A" / "manifest.json", nullptr)["packageKind"], "post");
  EXPECT_EQ(read_json_or_default(root_ / "Post A" / "manifest.json", nullptr)["title"], "Post A");
  EXPECT_EQ(ok("manuscripts:create-file", {{"name", "Post A"}, {"kind", "article"}}),
            refusal("目标位置已存在同名文件或文件夹"));
  EXPECT_EQ(read_json_or_default(root_ / "Post A" / "manifest.json", nullptr)["packageKind"], "post");
  EXPECT_EQ(ok("manuscripts:create-file", {{"name", "vid"}, {"kind", "video"}})["path"], "vid.md");
  EXPECT_EQ(ok("manuscripts:create-file", {{"name", "art.v1"}, {"kind", "longform"}, {"title", " T "}})["path"],
            "art.v1");
  EXPECT_EQ(read_json_or_default(root_ / "art.v1" / "manifest.json", nullptr)["title"], "T");

  EXPECT_EQ(ok("manuscripts:create-folder", nullptr)["path"], "New Folder");
  EXPECT_EQ(ok("manuscripts:create-folder", nullptr)["success"], true);

  EXPECT_EQ(ok("manuscripts:delete", "missing.md"), (Json{{"success", true}}));
  EXPECT_EQ(ok("manuscripts:delete", "Post A"), (Json{{"success", true}}));
  EXPECT_FALSE(fs::exists(root_ / "Post A"));
  for (Json root : {Json(""), Json("."), Json(root_.string()), Json(nullptr)}) {
    EXPECT_EQ(ok("manuscripts:delete", root), refusal("不能删除稿件根目录")) << root.dump();
  }
  EXPECT_TRUE(fs::is_regular_file(root_ / "Plan.md"));
  ASSERT_FALSE(call("manuscripts:delete", "../x").ok());
}

TEST_F(ManuscriptChannels, MoveAndRename) {
  write_file(root_ / "a.md", "A");
  EXPECT_EQ(ok("manuscripts:move", {{"sourcePath", "a.md"}, {"targetDir", "notes"}}),
            (Json{{"newPath", "notes/a.md"}, {"success", true}}));
  EXPECT_EQ(text(root_ / "notes" / "a.md"), "A");
  EXPECT_EQ(ok("manuscripts:move", {{"sourcePath", "notes/a.md"}, {"targetDir", "notes\\"}})["newPath"], "notes/a.md");
  struct Refused {
    Json payload;
    const char* text;
  } refused[] = {
      {Json{{"targetDir", "x"}}, "缺少移动源路径"},
      {Json{{"sourcePath", "notes"}, {"targetDir", "notes/sub"}}, "不能移动到自身或子文件夹内"},
      {Json{{"sourcePath", "notes"}, {"targetDir", "notes"}}, "不能移动到自身或子文件夹内"},
      {Json{{"sourcePath", "nothing.md"}}, "移动源不存在"},
  };
  for (const Refused& r : refused) EXPECT_EQ(ok("manuscripts:move", r.payload), refusal(r.text)) << r.payload.dump();
  write_file(root_ / "a.md", "second");
  EXPECT_EQ(ok("manuscripts:move", {{"sourcePath", "a.md"}, {"targetDir", "notes"}}),
            refusal("目标位置已存在同名文件或文件夹"));
  EXPECT_EQ(text(root_ / "notes" / "a.md"), "A");
  write_file(root_ / "file", "f");
  EXPECT_EQ(ok("manuscripts:move", {{"sourcePath", "a.md"}, {"targetDir", "file"}}), refusal("目标父路径不是文件夹"));
  EXPECT_EQ(ok("manuscripts:move", {{"sourcePath", "a.md"}, {"targetDir", "notes2"}})["newPath"], "notes2/a.md");
  EXPECT_EQ(ok("manuscripts:move", {{"sourcePath", "notes2/a.md"}})["newPath"], "a.md");
  write_file(root_ / "p" / "manifest.json", R"({"title": "old", "keep": 1})");
  EXPECT_EQ(ok("manuscripts:move", {{"sourcePath", "p"}, {"targetDir", "notes"}})["newPath"], "notes/p");

  struct Renamed {
    const char* old_path;
    const char* name;
    const char* want;
  } renames[] = {{"notes/a.md", "b", "notes/b.md"},
                 {"notes/b.md", "b.txt", "notes/b.txt"},
                 {"notes/README", "x.y", "notes/x.y.md"},
                 {"2024.05/a.md", "b", "2024.05/b.md"},
                 {"folder", "ideas", "ideas"}};
  write_file(root_ / "notes" / "README", "r");
  write_file(root_ / "2024.05" / "a.md", "d");
  fs::create_directories(root_ / "folder");
  for (const Renamed& r : renames) {
    EXPECT_EQ(ok("manuscripts:rename", {{"oldPath", r.old_path}, {"newName", r.name}}),
              (Json{{"newPath", r.want}, {"success", true}}))
        << r.old_path;
  }
  EXPECT_TRUE(fs::is_directory(root_ / "ideas"));
  EXPECT_EQ(ok("manuscripts:rename", {{"oldPath", "notes/p"}, {"newName", "New title"}}),
            (Json{{"newPath", "notes/p"}, {"success", true}}));
  Json manifest = read_json_or_default(root_ / "notes" / "p" / "manifest.json", nullptr);
  EXPECT_EQ(manifest["title"], "New title");
  EXPECT_EQ(manifest["keep"], 1);
  EXPECT_TRUE(manifest["updatedAt"].is_number_integer());
  EXPECT_EQ(ok("manuscripts:rename", {{"oldPath", "a.md"}, {"newName", "  "}}), refusal("缺少新名称"));
  write_file(root_ / "c.md", "C");
  write_file(root_ / "d.md", "D");
  EXPECT_EQ(ok("manuscripts:rename", {{"oldPath", "c.md"}, {"newName", "d"}}),
            refusal("目标位置已存在同名文件或文件夹"));
  EXPECT_EQ(text(root_ / "c.md"), "C");
  EXPECT_EQ(text(root_ / "d.md"), "D");
  // A manifest that cannot be read is never replaced by a retitle.
  write_file(root_ / "broken" / "manifest.json", "{not json");
  auto retitled = call("manuscripts:rename", {{"oldPath", "broken"}, {"newName", "T"}});
  ASSERT_FALSE(retitled.ok());
  EXPECT_EQ(retitled.error(), "manifest.json cannot be read: not valid JSON");
  EXPECT_EQ(text(root_ / "broken" / "manifest.json"), "{not json");
}

TEST_F(ManuscriptChannels, UpgradeToPackage) {
  write_file(root_ / "notes" / "a.md", "---\ntitle: x\n---\nbody");
  write_file(root_ / "notes" / "b.md", "B");
  Json first = ok("manuscripts:upgrade-to-package", {{"sourcePath", "notes/a.md"}});
  std::string path = first["newPath"];
  ASSERT_TRUE(path.starts_with("notes/manuscript-")) << path;
  EXPECT_FALSE(fs::exists(root_ / "notes" / "a.md"));
  EXPECT_EQ(text(root_ / path / "content.md"), "---\ntitle: x\n---\nbody");
  Json manifest = read_json_or_default(root_ / path / "manifest.json", nullptr);
  EXPECT_EQ(manifest["title"], "a");
  EXPECT_EQ(manifest["packageKind"], "article");
  // A taken name gets the first free number after it: the conversion is
  // handed the time its name is made of, and the names of that time are
  // planted, however long the planting takes.
  constexpr int64_t kMadeAt = 1'700'000'000'123;
  const std::string taken = "manuscript-" + std::to_string(kMadeAt);
  fs::create_directories(root_ / "late" / taken);
  write_file(root_ / "late" / "c.md", "C");
  auto late = convert_manuscript_to_package(*state_, "late/c.md", "article", kMadeAt);
  ASSERT_TRUE(late.ok()) << late.error();
  EXPECT_EQ(late.value(), "late/" + taken + "-2");
  EXPECT_EQ(text(root_ / late.value() / "content.md"), "C");
  fs::create_directories(root_ / "late" / (taken + "-3"));
  write_file(root_ / "late" / "d.md", "D");
  auto later = convert_manuscript_to_package(*state_, "late/d.md", "article", kMadeAt);
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(later.value(), "late/" + taken + "-4");
  Json second = ok("manuscripts:upgrade-to-package", {{"sourcePath", "notes/b.md"}, {"targetKind", "Post"}});
  EXPECT_EQ(read_json_or_default(root_ / second["newPath"].get<std::string>() / "manifest.json",
                                 nullptr)["packageKind"],
            "article");
  EXPECT_NE(second["newPath"], first["newPath"]);
  auto missing = call("manuscripts:upgrade-to-package", Json::object());
  EXPECT_EQ(missing.error(), "sourcePath is required");
  EXPECT_EQ(call("manuscripts:upgrade-to-package", {{"sourcePath", path}}).error(), "Source manuscript not found");
}

// The agent's commands can put a link anywhere in the workspace: a package
// whose entry lies through a folder that is a link to the person's private
// folder shows nothing of the file there, to the agent's tool or the
// window, while an entry in a real folder of the package is summarized.
TEST_F(ManuscriptChannels, AListedPackageReadsNoEntryThroughALink) {
  write_file(env_.home() / "Private" / "mark.txt", "PRIVATE-MARK-4417 of the person");
  write_file(root_ / "pkg" / "manifest.json", R"({"title": "P", "entry": "sub/mark.txt"})");
  fs::create_directory_symlink(env_.home() / "Private", root_ / "pkg" / "sub");
  write_file(root_ / "real" / "manifest.json", R"({"title": "R", "entry": "pages/draft.md", "kind": "Post"})");
  write_file(root_ / "real" / "pages" / "draft.md", "# Draft\nreal entry");
  for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Window}) {
    auto list = call("manuscripts:list", nullptr, caller);
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(list->dump().find("PRIVATE-MARK"), std::string::npos) << list->dump();
    ASSERT_EQ(list->size(), 2u) << list->dump();
    EXPECT_EQ((*list)[0]["title"], "P");
    EXPECT_FALSE((*list)[0].contains("summary") && !(*list)[0]["summary"].is_null()) << list->dump();
    EXPECT_EQ((*list)[1]["title"], "R");
    EXPECT_EQ((*list)[1]["summary"], "Draft real entry");
    EXPECT_EQ((*list)[1]["draftType"], "richpost");
  }
}

}  // namespace
}  // namespace zarvo
