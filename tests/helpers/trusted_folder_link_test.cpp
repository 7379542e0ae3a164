// A person's trusted link at an app folder beneath a held root is followed
// only while the link and the folder it leads to are the ones recorded; a
// target swapped, a link replaced (even by one to the same place), the trust
// taken back, a file, a deeper entry or a target where the agent's commands
// write is refused with its reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "helpers/held_folder.h"
#include "helpers/trusted_folder_link.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct LinkedHome {
  testing::TempEnv env;
  fs::path base;
  fs::path root;
  fs::path target;
  HeldFolder held;

  LinkedHome() {
    base = fs::canonical(env.root());
    root = base / "ws";
    target = base / "Dropbox" / "manuscripts";
    fs::create_directories(root);
    testing::write_file(target / "chapter.md", "one");
    fs::create_symlink(target, root / "manuscripts");
    held = HeldFolder::open_real(root).value();
  }

  std::vector<fs::path> kept_from() const { return {root, env.app_data()}; }

  Result<TrustedFolderLink> judge(const std::string& name) const {
    return judge_folder_link(held.fd(), root, name, kept_from());
  }

  HeldFolder trusting(std::vector<TrustedFolderLink> links) const {
    return held.with_link_trust(
        std::make_shared<const FolderLinkTrust>(FolderLinkTrust{std::move(links), kept_from()}));
  }
};

TEST(TrustedFolderLink, ATrustedLinkIsFollowedForReadsListingsAndWrites) {
  LinkedHome home;
  // Untrusted, the link is refused as any link in an app folder's place.
  Result<HeldFolder> refused = home.held.folder("manuscripts");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();

  Result<TrustedFolderLink> record = home.judge("manuscripts");
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->target, home.target.string());
  EXPECT_EQ(record->name, "manuscripts");
  const HeldFolder root = home.trusting({*record});
  // Trusted, the app folder is the folder it leads to for every look at it.
  EXPECT_FALSE(home.held.is_folder("manuscripts"));
  EXPECT_TRUE(root.is_folder("manuscripts"));
  struct stat target {};
  ASSERT_EQ(::stat(home.target.c_str(), &target), 0);
  EXPECT_EQ(root.entry("manuscripts")->st_ino, target.st_ino);
  EXPECT_TRUE(root.is_file("manuscripts/chapter.md"));

  Result<std::optional<std::string>> read = root.read_file("manuscripts/chapter.md", 1024);
  ASSERT_TRUE(read && read->has_value()) << (read ? "" : read.error());
  EXPECT_EQ(**read, "one");
  Result<std::vector<FolderEntry>> listed = root.entries("manuscripts");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  ASSERT_TRUE(root.write_file("manuscripts/drafts/two.md", "two"));
  EXPECT_TRUE(fs::is_regular_file(home.target / "drafts" / "two.md"));
  // The root handed on stays a root; the link stays the link.
  EXPECT_TRUE(root.folder("").value().folder("manuscripts"));
  EXPECT_TRUE(fs::is_symlink(home.root / "manuscripts"));
}

TEST(TrustedFolderLink, AChangedLinkOrTargetIsRefusedSayingWhichChanged) {
  struct Case {
    const char* what;
    std::function<void(const LinkedHome&)> change;
    const char* reason;  // empty: the plain refusal of a link
  };
  const Case cases[] = {
      {"target swapped for another folder at its path",
       [](const LinkedHome& h) {
         fs::rename(h.target, h.target.parent_path() / "moved");
         testing::write_file(h.target / "planted.md", "x");
       },
       "已不是你信任时的那一个"},
      {"link replaced by another link to the same place",
       [](const LinkedHome& h) {
         fs::create_symlink(h.target, h.root / "manuscripts.new");
         fs::rename(h.root / "manuscripts.new", h.root / "manuscripts");
       },
       "已被换成另一个链接"},
      {"link replaced by a link into the workspace",
       [](const LinkedHome& h) {
         fs::create_directories(h.root / "planted");
         fs::create_symlink(h.root / "planted", h.root / "manuscripts.new");
         fs::rename(h.root / "manuscripts.new", h.root / "manuscripts");
       },
       "已被换成另一个链接"},
      {"target gone", [](const LinkedHome& h) { fs::remove_all(h.target); }, "不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LinkedHome home;
    Result<TrustedFolderLink> record = home.judge("manuscripts");
    ASSERT_TRUE(record) << record.error();
    c.change(home);
    Result<HeldFolder> opened = home.trusting({*record}).folder("manuscripts/");
    // Once changed it is no folder of the app's: the link, or nothing.
    EXPECT_FALSE(home.trusting({*record}).is_folder("manuscripts"));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error_kind(), ErrorKind::Refused);
    EXPECT_NE(opened.error().find(c.reason), std::string::npos) << opened.error();
  }
}

TEST(TrustedFolderLink, TrustTakenBackRefusesTheLinkAgain) {
  LinkedHome home;
  Result<TrustedFolderLink> record = home.judge("manuscripts");
  ASSERT_TRUE(record);
  ASSERT_TRUE(home.trusting({*record}).folder("manuscripts"));
  Result<HeldFolder> untrusted = home.trusting({}).folder("manuscripts");
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("是一个链接"), std::string::npos) << untrusted.error();
}

TEST(TrustedFolderLink, OnlyALinkToAFolderOutsideWhatTheAgentWritesIsTrusted) {
  LinkedHome home;
  testing::write_file(home.base / "notes.txt", "n");
  fs::create_symlink(home.base / "notes.txt", home.root / "media");
  fs::create_directories(home.root / "inside");
  fs::create_symlink(home.root / "inside", home.root / "assets");
  fs::create_directories(home.env.app_data() / "cli-runtime" / "environments" / "e1");
  fs::create_symlink(home.env.app_data() / "cli-runtime" / "environments" / "e1", home.root / "skills");
  fs::create_symlink(home.base, home.root / "knowledge");  // holds the workspace
  fs::create_symlink("/", home.root / "cover");
  fs::create_directory_symlink(home.target.parent_path(), home.base / "via");
  fs::create_symlink(home.base / "via" / "manuscripts", home.root / "torvane");
  fs::create_symlink(home.target, home.root / ".zarvo");
  fs::create_directories(home.root / "real");
  testing::write_file(home.root / "plain.md", "p");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"media", "无法打开"},
      {"assets", "工作区或应用数据目录之内"},
      {"skills", "工作区或应用数据目录之内"},
      {"knowledge", "工作区或应用数据目录之内"},
      {"cover", "系统根目录"},
      {"torvane", "中还有链接"},
      {".zarvo", "不是应用的文件夹"},
      {"real", "不是链接"},
      {"plain.md", "不是链接"},
      {"real/deeper", "不是应用的文件夹"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<TrustedFolderLink> judged = home.judge(c.name);
    ASSERT_FALSE(judged);
    EXPECT_NE(judged.error().find(c.reason), std::string::npos) << judged.error();
  }
  // A record at a deeper name, or one forged for a link into the workspace,
  // opens nothing.
  fs::create_symlink(home.target, home.root / "real" / "deeper");
  TrustedFolderLink deeper = home.judge("manuscripts").value();
  deeper.name = "deeper";
  Result<HeldFolder> below = home.trusting({deeper}).folder("real/deeper");
  ASSERT_FALSE(below);
  EXPECT_NE(below.error().find("是一个链接"), std::string::npos) << below.error();
  Result<HeldFolder> real = home.trusting({deeper}).folder("real");
  ASSERT_TRUE(real);
  EXPECT_FALSE(real->folder("deeper"));
  TrustedFolderLink forged;
  forged.root = home.root.string();
  forged.name = "assets";
  struct stat link {
  }, folder{};
  ASSERT_EQ(::lstat((home.root / "assets").c_str(), &link), 0);
  ASSERT_EQ(::stat((home.root / "inside").c_str(), &folder), 0);
  forged.link_device = link.st_dev;
  forged.link_inode = link.st_ino;
  forged.target_device = folder.st_dev;
  forged.target_inode = folder.st_ino;
  Result<HeldFolder> into = home.trusting({forged}).folder("assets");
  ASSERT_FALSE(into);
  EXPECT_NE(into.error().find("工作区或应用数据目录之内"), std::string::npos) << into.error();
}

}  // namespace
}  // namespace zarvo
