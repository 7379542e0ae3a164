// Channels that read (gets, listings, views, statuses) leave every file of
// the home as it was: no rewritten field, no touched time, no file made or
// removed. Each read is asked on a home that holds a brand with a product,
// a chat session, settings and a manuscript, then the home is compared
// file by file (size, modification time and bytes) with what it held before.
// The logs are the app's diary, not its data, and are left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "commands/dispatch.h"
#include "helpers/text_basics.h"
#include "json/json_prewritten.h"
#include "media_runtime/media_runtime_loop.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct FileMark {
  uintmax_t size = 0;
  fs::file_time_type written;
  std::string bytes;
  bool operator==(const FileMark&) const = default;
};

using HomeMarks = std::map<std::string, FileMark>;

// SQLite's shared-memory index is a reader's too and holds no data; the
// store's file, journal and the writer's temporaries are compared by what
// they hold together (the writer folds its journal into the file when it
// sees fit).
bool left_out(const fs::path& path) {
  for (const auto& part : path)
    if (part == "logs") return true;
  const std::string name = path.filename().string();
  return name.ends_with("-shm") || name.starts_with("zarvo-state.json");
}

HomeMarks mark_home(const fs::path& root) {
  HomeMarks marks;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path relative = fs::relative(it->path(), root, ec);
    if (left_out(relative)) continue;
    if (it->is_directory(ec)) {
      marks[relative.string() + "/"] = FileMark{};
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    marks[relative.string()] = FileMark{it->file_size(ec), it->last_write_time(ec), std::move(bytes)};
  }
  FileMark store;
  store.bytes = testing::read_store_text(root / "home" / ".config" / "Zarvo" / "zarvo-state.json");
  store.size = store.bytes.size();
  marks["the store"] = std::move(store);
  return marks;
}

// What changed between two marks of the home, one line a file.
std::string changes(const HomeMarks& before, const HomeMarks& after) {
  std::string lines;
  for (const auto& [path, mark] : before) {
    auto found = after.find(path);
    if (found == after.end()) lines += "  removed " + path + "\n";
    else if (!(found->second == mark)) lines += "  changed " + path + "\n";
  }
  for (const auto& [path, mark] : after)
    if (!before.contains(path)) lines += "  made " + path + "\n";
  return lines;
}

// Whether a channel's name says it only reads: its last word starts with
// get, list or read, or it asks for a status.
bool says_it_reads(std::string_view channel) {
  const std::string_view last = channel.substr(channel.rfind(':') + 1);
  for (std::string_view word : {"get", "list", "read"})
    if (last == word || last.starts_with(std::string(word) + "-")) return true;
  return last.ends_with("-status") || last.ends_with("-state");
}

// Reads left out of the walk, each with its reason.
const std::map<std::string, std::string>& not_walked() {
  static const std::map<std::string, std::string> list = {
      {"clipboard:read-text", "reads the desktop's clipboard: there is none without a display"},
      {"team-runtime:read-mailbox", "reading a mailbox marks its messages read, as a mail reader does"},
  };
  return list;
}

class ReadsNeverWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json{{"image_size", "1024x1024"}});
    ASSERT_TRUE(testing::add_chat_session(*state_, "session-read-walk", Json{{"title", "读过的对话"}}));
    call("db:save-settings", Json{{"image_quality", "high"}});
    call("brand-workspace:brand:upsert", Json{{"name", "云朵茶铺"}, {"description", "高山云雾茶"}});
    Json product = call("brand-workspace:product:upsert", Json{{"name", "明前绿茶"}, {"description", "清香"}});
    if (product.is_object() && product.contains("product") && product["product"].is_object())
      product_id_ = product["product"].value("id", "");
    const fs::path manuscripts = env_.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
    fs::create_directories(manuscripts);
    std::ofstream(manuscripts / "春茶.md") << "# 春茶\n\n第一段。\n";
  }
  void TearDown() override { stop_media_runtime(*state_); }

  Json call(const std::string& channel, const Json& payload) {
    auto got = dispatch_ipc_channel(*state_, channel, payload);
    EXPECT_TRUE(got.ok()) << channel << ": " << (got.ok() ? "" : got.error());
    // Answers written ahead as text are read as the trees they stand for.
    return got.ok() ? json_with_prewritten_expanded(*got) : Json();
  }

  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  std::unique_ptr<AppState> state_;
  std::string product_id_;
};

TEST_F(ReadsNeverWrite, EveryReadChannelLeavesTheHomeAsItWas) {
  // The payloads of reads that need one to find what they read.
  const std::map<std::string, Json> payloads = {
      {"brand-workspace:get", Json::object()},
      {"chat:get-messages", Json{{"sessionId", "session-read-walk"}}},
      {"sessions:get", Json{{"sessionId", "session-read-walk"}}},
      {"sessions:get-transcript", Json{{"sessionId", "session-read-walk"}}},
      {"manuscripts:read", Json{{"path", "春茶.md"}}},
  };
  // A first read of each may make what a fresh home lacks (a database's
  // schema, a default record); the walk then reads again and holds that
  // second round to the rule.
  std::set<std::string> walked;
  for (const ChannelListing& listed : list_channels()) {
    const std::string channel(listed.channel);
    if (!says_it_reads(channel) || not_walked().contains(channel) || walked.contains(channel)) continue;
    walked.insert(channel);
    auto payload = payloads.find(channel);
    (void)dispatch_ipc_channel(*state_, channel, payload == payloads.end() ? Json::object() : payload->second);
  }
  ASSERT_GT(walked.size(), 50u);
  const HomeMarks before = mark_home(env_.root());
  for (const std::string& channel : walked) {
    auto payload = payloads.find(channel);
    const HomeMarks ahead = mark_home(env_.root());
    (void)dispatch_ipc_channel(*state_, channel, payload == payloads.end() ? Json::object() : payload->second);
    const std::string changed = changes(ahead, mark_home(env_.root()));
    EXPECT_EQ(changed, "") << channel << " wrote:\n" << changed;
  }
  EXPECT_EQ(changes(before, mark_home(env_.root())), "");
}

// The brand workspace's reads on a home whose brand is stored: the same
// answer twice, the file untouched (a read used to stamp the brand's
// updatedAt anew).
TEST_F(ReadsNeverWrite, TheBrandWorkspaceAnswersTheSameWithoutStampingIt) {
  const Json first = call("brand-workspace:get", Json::object());
  const HomeMarks before = mark_home(env_.root());
  const Json second = call("brand-workspace:get", Json::object());
  const Json listed = call("brand-workspace:list", Json::object());
  EXPECT_EQ(first, second);
  EXPECT_EQ(changes(before, mark_home(env_.root())), "");
  EXPECT_EQ(second["brand"].value("updatedAt", Json()), first["brand"].value("updatedAt", Json()));
  EXPECT_FALSE(listed.is_null());
}

}  // namespace
}  // namespace zarvo
