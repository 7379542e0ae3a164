// A held folder reaches only what lies beneath it: a link in place of any
// folder or file on the way is refused for reads, writes, moves and
// removals alike, and what it leads to is left as it was.
#include "helpers/held_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "helpers/held_file_start.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(HeldFolder, WritesMakesMovesAndRemovesBeneathItself) {
  testing::TempEnv env;
  const fs::path root = env.root() / "ws";
  fs::create_directories(root);
  Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(root));
  ASSERT_TRUE(held) << held.error();

  ASSERT_TRUE(held->write_file("skills/a/SKILL.md", "one"));
  EXPECT_EQ(read_all(root / "skills/a/SKILL.md"), "one");
  Result<std::optional<std::string>> read = held->read_file("skills/a/SKILL.md", 1024);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, "one");
  EXPECT_TRUE(held->read_file("skills/none.md", 1024).value() == std::nullopt);

  ASSERT_TRUE(held->make_folders("assets/x/y"));
  EXPECT_TRUE(held->is_folder("assets/x/y"));
  Result<bool> again = held->make_folder("assets/x");
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);

  ASSERT_TRUE(held->rename("skills/a", "skills/b"));
  EXPECT_TRUE(fs::exists(root / "skills/b/SKILL.md"));
  ASSERT_TRUE(held->write_file("skills/c/SKILL.md", "two"));
  Status over = held->rename("skills/c", "skills/b");
  EXPECT_FALSE(over);
  ASSERT_TRUE(held->exchange("skills/c", "skills/b"));
  EXPECT_EQ(read_all(root / "skills/b/SKILL.md"), "two");

  ASSERT_TRUE(held->remove("skills"));
  EXPECT_FALSE(fs::exists(root / "skills"));
  EXPECT_TRUE(held->remove("skills/gone/deeper"));

  for (const char* outside : {"../x", "/etc/passwd", "a/../../x"}) {
    EXPECT_FALSE(held->write_file(outside, "x")) << outside;
    EXPECT_FALSE(held->remove(outside)) << outside;
  }
}

// A link at each place on the way, for each operation: refused, and the
// person's folder it leads to keeps what it held.
TEST(HeldFolder, ALinkAnywhereOnTheWayIsRefusedAndLeadsNowhere) {
  testing::TempEnv env;
  const fs::path root = env.root() / "ws";
  const fs::path private_folder = env.home() / "Private";
  write_all(private_folder / "key.txt", "secret");
  write_all(private_folder / "inner" / "note.md", "note");

  struct Operation {
    const char* name;
    std::function<bool(const HeldFolder&, const fs::path&)> run;
  };
  const std::vector<Operation> operations = {
      {"write", [](const HeldFolder& h, const fs::path& p) { return h.write_file(p / "new.md", "x").ok(); }},
      {"make", [](const HeldFolder& h, const fs::path& p) { return h.make_folders(p / "made").ok(); }},
      {"remove", [](const HeldFolder& h, const fs::path& p) { return h.remove(p / "key.txt").ok(); }},
      {"remove tree", [](const HeldFolder& h, const fs::path& p) { return h.remove(p / "inner").ok(); }},
      {"read", [](const HeldFolder& h, const fs::path& p) { return h.read_file(p / "key.txt", 64).ok(); }},
      {"move out", [](const HeldFolder& h, const fs::path& p) { return h.rename(p / "key.txt", "taken").ok(); }},
      {"list", [](const HeldFolder& h, const fs::path& p) { return h.entries(p).ok(); }},
      {"open", [](const HeldFolder& h, const fs::path& p) { return h.open_file(p / "key.txt", O_RDONLY).ok(); }},
  };
  // The link in place of the app's folder itself, and of a folder below it.
  for (const fs::path& linked : {fs::path("skills"), fs::path("assets/brand")}) {
    for (const Operation& operation : operations) {
      fs::remove_all(root);
      fs::create_directories((root / linked).parent_path());
      fs::create_directory_symlink(private_folder, root / linked);
      Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(root));
      ASSERT_TRUE(held);
      EXPECT_FALSE(operation.run(*held, linked)) << operation.name << " through " << linked;
      EXPECT_EQ(read_all(private_folder / "key.txt"), "secret") << operation.name;
      EXPECT_EQ(read_all(private_folder / "inner" / "note.md"), "note") << operation.name;
      EXPECT_FALSE(fs::exists(private_folder / "new.md")) << operation.name;
      EXPECT_FALSE(fs::exists(private_folder / "made")) << operation.name;
    }
  }

  // A link at the last name: a write replaces the link itself, a removal
  // removes the link, and neither reaches the file behind it.
  fs::remove_all(root);
  fs::create_directories(root / "assets");
  fs::create_symlink(private_folder / "key.txt", root / "assets" / "logo.png");
  Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(root));
  ASSERT_TRUE(held);
  Result<std::optional<std::string>> read = held->read_file("assets/logo.png", 64);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("是一个链接"), std::string::npos) << read.error();
  ASSERT_TRUE(held->remove("assets/logo.png"));
  EXPECT_EQ(read_all(private_folder / "key.txt"), "secret");
  fs::create_symlink(private_folder / "key.txt", root / "assets" / "logo.png");
  ASSERT_TRUE(held->write_file("assets/logo.png", "picture"));
  EXPECT_EQ(read_all(private_folder / "key.txt"), "secret");
  EXPECT_FALSE(fs::is_symlink(root / "assets" / "logo.png"));
}

// The folder exchanged for a link again and again while the app writes and
// removes beneath it: nothing lands in, or goes from, the private folder.
TEST(HeldFolder, AFolderExchangedForALinkMeanwhileLeadsNowhere) {
  testing::TempEnv env;
  const fs::path root = env.root() / "ws";
  const fs::path private_folder = env.home() / "Private";
  write_all(private_folder / "entry.md", "mine");
  write_all(root / "skills" / "entry.md", "app");
  Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(root));
  ASSERT_TRUE(held);
  {
    testing::ParentFolderExchange exchange(root / "skills", private_folder);
    for (int round = 0; round < 400; ++round) {
      (void)held->write_file("skills/written-" + std::to_string(round) + ".md", "x");
      (void)held->remove("skills/entry.md");
    }
    exchange.stop();
    EXPECT_GT(exchange.exchanges(), 0);
  }
  EXPECT_EQ(read_all(private_folder / "entry.md"), "mine");
  for (const fs::directory_entry& entry : fs::directory_iterator(private_folder))
    EXPECT_EQ(entry.path().filename(), "entry.md") << entry.path();
}

// The start of a file: the bytes kept and no more, whatever the file claims;
// a link, a pipe or a folder refused at once, a missing file none.
TEST(HeldFileStart, ReadsNoFurtherThanItKeepsAndOnlyARegularFile) {
  testing::TempEnv env;
  const fs::path root = env.root() / "ws";
  write_all(root / "short.md", "abc");
  write_all(root / "long.md", std::string(100, 'x'));
  write_all(root / "huge.md", "");
  ASSERT_EQ(::truncate((root / "huge.md").c_str(), off_t{1} << 40), 0);
  write_all(env.root() / "theirs.md", "the person's");
  fs::create_symlink(env.root() / "theirs.md", root / "link.md");
  fs::create_directory_symlink(env.root(), root / "linked");
  ASSERT_EQ(::mkfifo((root / "pipe.md").c_str(), 0600), 0);
  fs::create_directories(root / "folder");
  Result<HeldFolder> held = HeldFolder::open_real(fs::canonical(root));
  ASSERT_TRUE(held) << held.error();
  struct Case {
    const char* inner;
    std::optional<std::string> text;  // none: refused
    std::string refusal = {};
  };
  const Case cases[] = {
      {"short.md", "abc"},
      {"long.md", std::string(10, 'x')},
      {"huge.md", std::string(10, '\0')},
      {"missing.md", ""},
      {"missing/deeper.md", ""},
      {"link.md", std::nullopt, "是一个链接"},
      {"linked/theirs.md", std::nullopt, "是一个链接"},
      {"pipe.md", std::nullopt, "不是普通文件"},
      {"folder", std::nullopt, "不是普通文件"},
  };
  for (const Case& c : cases) {
    Result<std::optional<std::string>> read = read_held_file_start(*held, c.inner, 10);
    if (c.text) {
      ASSERT_TRUE(read) << c.inner << ": " << read.error();
      EXPECT_EQ(read->value_or(""), *c.text) << c.inner;
      EXPECT_EQ(read->has_value(), std::string(c.inner).find("missing") == std::string::npos) << c.inner;
    } else {
      ASSERT_FALSE(read) << c.inner;
      EXPECT_NE(read.error().find(c.refusal), std::string::npos) << c.inner << ": " << read.error();
    }
  }
}

}  // namespace
}  // namespace zarvo
