// Resolving file references against a session's attachments, its tool
// results and the attachment folders, on real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/chat_records.h"
#include "records/session_runtime_records.h"
#include "session/file_references.h"
#include "session/session_attachment_paths.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

ChatMessageRecord attached(const std::string& id, const std::string& session, const std::string& role,
                           const std::string& created, Json attachment) {
  ChatMessageRecord m;
  m.id = id;
  m.session_id = session;
  m.role = role;
  m.created_at = created;
  m.attachment = std::move(attachment);
  return m;
}

SessionToolResultRecord produced(const std::string& session, int64_t created, Json payload) {
  SessionToolResultRecord r;
  r.session_id = session;
  r.call_id = "call";
  r.created_at = created;
  r.payload = std::move(payload);
  return r;
}

class AttachmentPaths : public ::testing::Test {
 protected:
  TempEnv env;
  fs::path workspace = env.root() / "ws";
  fs::path outside = env.root() / "outside";
  AttachmentSearchFolders folders;
  AppStore store;

  void SetUp() override {
    fs::create_directories(workspace / ".zarvo" / "media");
    fs::create_directories(outside);
    folders.folders = {workspace, workspace / ".zarvo" / "chat-attachments", workspace / ".zarvo" / "media"};
    testing::write_file(workspace / "in-root.png", "x");
    testing::write_file(workspace / ".zarvo" / "media" / "clip.mp4", "x");
    testing::write_file(outside / "secret.key", "x");
  }
  std::string find(std::string_view request) {
    return find_session_attachment_path(collect_session_attachment_sources(store, "s"), request, folders);
  }
};

TEST_F(AttachmentPaths, RequestsThatNeedNoSearch) {
  EXPECT_EQ(find("   "), "");
  EXPECT_EQ(find("  https://example.invalid/a.png "), "https://example.invalid/a.png");
  EXPECT_EQ(find("data:image/png;base64,AA"), "data:image/png;base64,AA");
  std::string existing = (outside / "secret.key").string();
  EXPECT_EQ(find(" " + existing + " "), existing);
  EXPECT_EQ(find("unknown.bin"), "unknown.bin");
}

TEST_F(AttachmentPaths, NoProbeRelativeToTheCurrentFolder) {
  fs::path here = fs::current_path();
  fs::current_path(outside);
  std::string found = find("secret.key");
  fs::current_path(here);
  EXPECT_EQ(found, "secret.key");
}

TEST_F(AttachmentPaths, TheNewestMessageAttachmentWins) {
  auto& messages = store_list<ChatMessageRecord>(store);
  messages.push_back(
      attached("m1", "s", "user", "1000", Json{{"absolutePath", "/gone/new/photo.png"}, {"name", "photo.png"}}));
  messages.push_back(
      attached("m0", "s", "user", "999", Json{{"absolutePath", "/gone/old/photo.png"}, {"name", "photo.png"}}));
  messages.push_back(attached("m2", "s", "system", "2000", Json{{"absolutePath", "/gone/system/photo.png"}}));
  messages.push_back(attached("m3", "child", "user", "3000", Json{{"absolutePath", "/gone/child/photo.png"}}));
  store_list<SessionToolResultRecord>(store).push_back(
      produced("s", 5, Json{{"absolutePath", (workspace / "in-root.png").string()}, {"name", "photo.png"}}));
  // A kept path is returned even when the file is gone; 1000 is newer than 999.
  EXPECT_EQ(find("photo.png"), "/gone/new/photo.png");
  // A path from another computer matches by its last component.
  EXPECT_EQ(find("C:/Users/x/photo.png"), "/gone/new/photo.png");
}

TEST_F(AttachmentPaths, RelativeAndUrlAttachments) {
  auto& messages = store_list<ChatMessageRecord>(store);
  messages.push_back(attached("m1", "s", "user", "1", Json::array({Json{{"toolPath", "sub/clip.mp4"}}})));
  messages.push_back(
      attached("m2", "s", "assistant", "2", Json{{"previewUrl", "https://cdn.invalid/a.png?size=large"}}));
  messages.push_back(attached("m3", "s", "user", "3", Json{{"localUrl", "file:///home/u/b.png"}}));
  EXPECT_EQ(find("clip.mp4"), (workspace / ".zarvo" / "media" / "clip.mp4").string());
  EXPECT_EQ(find("a.png"), "https://cdn.invalid/a.png?size=large");
  EXPECT_EQ(find("b.png"), "/home/u/b.png");
}

TEST_F(AttachmentPaths, ToolResultPathsCountOnlyInsideTheSearchFolders) {
  auto& results = store_list<SessionToolResultRecord>(store);
  results.push_back(produced("s", 1, Json{{"absolutePath", (outside / "secret.key").string()}}));
  results.push_back(
      produced("s", 2, Json{{"localUrl", "file://" + (outside / "secret.key").string()}, {"name", "key"}}));
  results.push_back(produced("s", 3, Json{{"toolPath", "../outside/secret.key"}, {"name", "rel"}}));
  results.push_back(produced("s", 4, Json{{"absolutePath", (workspace / "in-root.png").string()}, {"name", "inside"}}));
  fs::create_symlink(outside / "secret.key", workspace / "link.key");
  results.push_back(produced("s", 5, Json{{"absolutePath", (workspace / "link.key").string()}, {"name", "linked"}}));
  EXPECT_EQ(find("secret.key"), "secret.key");
  EXPECT_EQ(find("key"), "key");
  EXPECT_EQ(find("rel"), "rel");
  EXPECT_EQ(find("linked"), "linked");
  EXPECT_EQ(find("inside"), (workspace / "in-root.png").string());
}

TEST_F(AttachmentPaths, FoldersInOrderAndTheDepthLimit) {
  EXPECT_EQ(find("deeper/in-root.png"), (workspace / "in-root.png").string());
  auto deep = [](int levels) {
    Json value = Json{{"absolutePath", "/deep/x.png"}};
    for (int i = 0; i < levels; ++i) value = Json{{"wrap", value}};
    return value;
  };
  store_list<ChatMessageRecord>(store).push_back(attached("m", "s", "user", "1", deep(8)));
  EXPECT_EQ(find("x.png"), "/deep/x.png");
  store_list<ChatMessageRecord>(store).back().attachment = deep(9);
  EXPECT_EQ(find("x.png"), "x.png");
}

TEST(ChatAttachmentRoots, ResolvesEachReferenceAndKeepsThemOnABrokenLock) {
  TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    store_list<ChatMessageRecord>(store).push_back(
        attached("m", "s", "user", "1", Json{{"absolutePath", "/kept/a.png"}, {"name", "a.png"}}));
    return false;
  }));
  EXPECT_TRUE(chat_attachment_roots(*state, "s", {}).empty());
  EXPECT_EQ(chat_attachment_roots(*state, "s", {" a.png ", "b.png"}),
            (std::vector<std::string>{"/kept/a.png", "b.png"}));
  state->store->mark_broken();
  EXPECT_EQ(chat_attachment_roots(*state, "s", {" a.png "}), (std::vector<std::string>{" a.png "}));
}

TEST(FileReferences, LastComponentsAndFileUrls) {
  EXPECT_EQ(last_path_component("a/b\\c.png//"), "c.png");
  EXPECT_EQ(last_path_component("a/.."), std::nullopt);
  EXPECT_EQ(last_path_component(""), std::nullopt);
  EXPECT_EQ(normalize_file_url("file:///home/u/a.png"), "/home/u/a.png");
  EXPECT_EQ(normalize_file_url("file:///C:/media/a.png"), "/C:/media/a.png");
  EXPECT_EQ(normalize_file_url("file:////"), "");
  EXPECT_EQ(normalize_file_url("https://x/a"), "https://x/a");
}

}  // namespace
}  // namespace zarvo
