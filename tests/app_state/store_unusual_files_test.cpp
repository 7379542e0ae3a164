// Files of the data folder that are not what they claim: a named pipe, a link
// to a device or a store larger than any this program writes is refused at
// once, never waited for or read to the end, and a store that is one of them
// is moved aside like any unreadable store; and files written in pieces.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "core/atomic_file.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

std::vector<std::string> names_starting(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
  return names;
}

TEST(ReadFileText, OnlyRegularFilesWithinTheLimitAreRead) {
  TempEnv env;
  const fs::path dir = env.root() / "files";
  fs::create_directories(dir / "folder");
  testing::write_file(dir / "plain", "twelve bytes");
  fs::create_symlink(dir / "plain", dir / "link-to-plain");
  make_fifo(dir / "fifo");
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
  fs::create_symlink("/dev/zero", dir / "link-to-zero");

  for (const char* name : {"plain", "link-to-plain"}) {
    auto text = read_file_text(dir / name);
    ASSERT_TRUE(text.ok()) << name << ": " << text.error();
    EXPECT_EQ(*text, "twelve bytes");
  }
  for (const char* name : {"fifo", "link-to-fifo", "link-to-zero", "folder"}) {
    auto refused = read_file_text(dir / name);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error(), (dir / name).string() + " is not a regular file");
  }
  EXPECT_TRUE(read_file_text(dir / "plain", 12).ok());
  auto too_long = read_file_text(dir / "plain", 11);
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), (dir / "plain").string() + " is larger than 11 bytes");
  EXPECT_FALSE(read_file_text(dir / "absent").ok());
}

// A file written from many pieces (more than one vector write takes, empty
// ones among them) holds them in order; a temporary file that cannot be made
// leaves the target as it was.
TEST(WriteFileReplacing, ManyPiecesLandInOrder) {
  TempEnv env;
  const fs::path target = env.root() / "pieces.txt";
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
    expected += texts.back();
  }
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  ASSERT_TRUE(write_file_atomic(target, pieces).ok());
  EXPECT_EQ(testing::read_file(target), expected);
  EXPECT_EQ(names_starting(env.root(), "pieces"), std::vector<std::string>{"pieces.txt"});

  std::vector<std::string_view> other{"other"};
  EXPECT_FALSE(write_file_atomic(env.root() / "missing" / "pieces.txt", other).ok());
  EXPECT_EQ(testing::read_file(target), expected);
}

// Short pieces are gathered into a buffer the writing thread reuses, long
// ones written as they are, and every few megabytes the bytes written are
// sent on to the disk ahead of the flush: over each mix of shapes (short runs crossing the
// buffer's end, pieces longer than the buffer between short ones, views
// side by side in one text, empty ones), written twice from one thread and
// once from another, the file holds exactly the pieces in order, with
// nothing of an earlier write's buffer.
TEST(WriteFileReplacing, GatheredPiecesLandExactlyInOrder) {
  TempEnv env;
  const fs::path target = env.root() / "gathered.txt";
  std::string shared_text;
  for (int i = 0; i < 200000; ++i) shared_text += static_cast<char>('a' + i % 26);
  struct Shape {
    const char* name;
    std::vector<size_t> sizes;  // 0: an empty piece
  };
  const std::vector<Shape> shapes = {
      {"short runs past the buffer and the runs sent on to the disk", std::vector<size_t>(13000, 700)},
      {"one piece longer than two runs sent on", {(size_t{9} << 20) + 5}},
      {"long between short", {5, 300000, 7, 0, 16 * 1024, 3, 16 * 1024 - 1, 1 << 20, 1, 0}},
      {"a short piece ending exactly at the buffer", {256 * 1024 - 9, 9, 9, 256 * 1024, 2}},
      {"long only", {400000, 20000}},
      {"two", {1, 2}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<std::string> owned;
    owned.reserve(shape.sizes.size());
    std::vector<std::string_view> pieces;
    std::string expected;
    size_t at = 0;
    for (size_t i = 0; i < shape.sizes.size(); ++i) {
      const size_t size = shape.sizes[i];
      if (i % 3 == 1 && size <= shared_text.size()) {
        // A view of the shared text, next to the one before when it was too.
        if (at + size > shared_text.size()) at = 0;
        pieces.emplace_back(shared_text.data() + at, size);
        at += size;
      } else {
        owned.push_back(std::string(size, static_cast<char>('A' + i % 26)));
        if (size > 0) owned.back().back() = '|';
        pieces.emplace_back(owned.back());
      }
      expected += pieces.back();
    }
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(write_file_atomic(target, pieces).ok());
      ASSERT_EQ(testing::read_file(target), expected);
    }
    Status elsewhere;
    std::thread([&] { elsewhere = write_file_atomic(target, pieces); }).join();
    ASSERT_TRUE(elsewhere.ok());
    ASSERT_EQ(testing::read_file(target), expected);
  }
}

// Large files have their blocks reserved before they are written: each
// replacement, larger or smaller than the file before it, holds exactly its
// own bytes (no reserved tail, no bytes of the earlier file).
TEST(WriteFileReplacing, LargeFilesHoldExactlyTheirBytes) {
  TempEnv env;
  const fs::path target = env.root() / "large.json";
  for (size_t size : {size_t{3} << 20, size_t{64} << 10, (size_t{1} << 20) + 3, (size_t{64} << 10) - 1}) {
    std::string first(size / 2, 'a');
    std::string second(size - first.size(), 'b');
    second.back() = '\n';
    std::vector<std::string_view> pieces{first, "", second};
    ASSERT_TRUE(write_file_atomic(target, pieces).ok()) << size;
    std::string text = testing::read_file(target);
    ASSERT_EQ(text.size(), size);
    EXPECT_EQ(text, first + second) << size;
    EXPECT_EQ(names_starting(env.root(), "large"), std::vector<std::string>{"large.json"});
  }
}

// A hold of the file a write replaces leaves the write as it was (the new
// bytes in place, no file left beside them), and takes whatever holds the
// name (a pipe with no writer, a link to a device) without opening it, so
// nothing waits.
TEST(ReplacedFileHold, HoldsTheReplacedFileWithoutOpeningWhatHoldsTheName) {
  TempEnv env;
  const fs::path dir = env.root() / "held";
  fs::create_directories(dir);
  const fs::path target = dir / "catalog.json";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("old bytes")).ok());
  {
    const ReplacedFileHold hold(target);
    ASSERT_TRUE(hold.held());
    ASSERT_TRUE(write_file_atomic(target, std::string_view("new bytes")).ok());
    EXPECT_EQ(testing::read_file(target), "new bytes");
  }
  EXPECT_EQ(names_starting(dir, "catalog"), std::vector<std::string>{"catalog.json"});
  EXPECT_FALSE(ReplacedFileHold(dir / "absent").held());
  make_fifo(dir / "fifo");
  fs::create_symlink("/dev/zero", dir / "link-to-zero");
  for (const char* name : {"fifo", "link-to-zero"}) {
    const ReplacedFileHold hold(dir / name);  // returns at once: a pipe with no writer is not opened
    EXPECT_TRUE(hold.held()) << name;
    ASSERT_TRUE(write_file_atomic(dir / name, std::string_view("plain")).ok()) << name;
    EXPECT_EQ(testing::read_file(dir / name), "plain") << name;
  }
}

// The store's name taken by a pipe, a link to /dev/zero, or a (sparse) file
// one byte over the limit: start-up goes on with a fresh store, and what held
// the name is kept aside so the next save writes a real file.
TEST(StoreLoad, PipeDeviceOrHugeStoreIsMovedAside) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& store);
  } cases[] = {
      {"fifo", [](const fs::path& store) { make_fifo(store); }},
      {"link to /dev/zero", [](const fs::path& store) { fs::create_symlink("/dev/zero", store); }},
      {"over the limit",
       [](const fs::path& store) {
         testing::write_file(store, "{}");
         fs::resize_file(store, kMaxReadFileBytes + 1);
       }},
  };
  for (const Case& c : cases) {
    TempEnv env;
    const fs::path store = app_store_path();
    fs::remove(store);
    c.make(store);
    AppStore loaded = load_app_store(store);
    EXPECT_EQ(loaded.active_space_id, "default") << c.what;
    EXPECT_EQ(names_starting(env.app_data(), "zarvo-state.json.corrupt-").size(), 1u) << c.what;
    std::error_code ec;
    auto status = fs::symlink_status(store, ec);
    EXPECT_TRUE(status.type() == fs::file_type::not_found || fs::is_regular_file(status)) << c.what;
  }
}

}  // namespace
}  // namespace zarvo
