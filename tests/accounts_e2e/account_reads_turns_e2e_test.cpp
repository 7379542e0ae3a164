// Chat turns through `zarvo --headless` while the agent's commands change
// what the turn reads in the workspace: the account's files of the prompt's
// block and the git files the transcript's branch is read from. A link to
// the person's folder or file there gives the model nothing of theirs; a
// named pipe or a huge sparse file there holds up no turn; the plain files
// beside them still reach the model, and the program still exits, also
// when it starts again with the pipes still there.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "records/record.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/one_account_catalog.h"
#include "support/planted_entries.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::write_file;

constexpr char kMark[] = "id_test-MARK-5519";
constexpr char kPersonsBranch[] = "persons-branch-5519";

class Headless : public testing::HeadlessSession {
 public:
  Headless() : HeadlessSession(ZARVO_PROGRAM) {}

  // Whether the turn of `session` came to its end within the normal wait.
  bool turn_ended(const std::string& session) {
    Json end = wait_for([&](const Json& line) {
      return line.value("event", "") == "runtime:event" &&
             line["payload"].value("eventType", "") == "runtime:checkpoint" &&
             line["payload"].value("sessionId", "") == session &&
             line["payload"]["payload"].value("checkpointType", "") == "chat.response_end";
    });
    return !end.is_null();
  }

  // The exit code; a program still held in a read is killed first, and one
  // that has not exited a minute after its input ended is killed then, so
  // the test fails instead of waiting for ever.
  int finish_or_kill(bool held) {
    const pid_t child = pid();
    if (held && child > 0) ::kill(child, SIGKILL);
    std::promise<void> exited;
    std::thread watchdog([child, done = exited.get_future()] {
      if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) ::kill(child, SIGKILL);
    });
    const int code = finish();
    exited.set_value();
    watchdog.join();
    return code;
  }
};

fs::path workspace_of(const testing::TempEnv& env) { return env.home() / ".zarvo" / "spaces" / "default"; }

// The account's block files as the app wrote them, with a plain word each.
struct BlockFile {
  fs::path place;  // relative to the workspace
  std::string plain;
};

const std::vector<BlockFile>& block_files() {
  static const std::vector<BlockFile> files = {
      {"accounts/xiaohongshu/acc1/CreatorProfile.md", "plain-profile-words"},
      {"accounts/xiaohongshu/acc1/writing-style-skill/SKILL.md", "plain-skill-words"},
      {"accounts/xiaohongshu/acc1/memory-candidates.json", "plain-candidate-words"},
  };
  return files;
}

std::string catalog_text() { return record_text(testing::one_account_catalog()); }

// The workspace as the app and git left it: the account and a checkout on
// branch "main".
void write_plain(const fs::path& ws) {
  std::error_code ec;
  fs::remove_all(ws / "accounts", ec);
  fs::remove_all(ws / ".git", ec);
  write_file(ws / "accounts" / "catalog.json", catalog_text());
  for (const BlockFile& file : block_files())
    write_file(ws / file.place, file.place.extension() == ".json"
                                    ? Json{{"candidates", Json::array({file.plain})}}.dump()
                                    : file.plain + " of the account");
  write_file(ws / ".git" / "HEAD", "ref: refs/heads/main\n");
  write_file(ws / ".git" / "refs" / "heads" / "main", std::string(40, 'a') + "\n");
  write_file(ws / ".git" / "config", "[core]\n\trepositoryformatversion = 0\n\tbare = false\n");
  fs::create_directories(ws / ".git" / "objects");
}

// The person's own files: an account tree and a checkout of theirs, marked.
fs::path write_persons(const testing::TempEnv& env) {
  const fs::path person = env.home() / "Private";
  for (const BlockFile& file : block_files())
    write_file(person / file.place, file.place.extension() == ".json"
                                        ? Json{{"candidates", Json::array({kMark})}}.dump()
                                        : std::string(kMark) + " the person's key");
  write_file(person / "accounts" / "catalog.json", catalog_text());
  write_file(person / "repo" / ".git" / "HEAD", std::string("ref: refs/heads/") + kPersonsBranch + "\n");
  write_file(person / "repo" / ".git" / "refs" / "heads" / kPersonsBranch, std::string(40, 'b') + "\n");
  write_file(person / "repo" / ".git" / "config", "[core]\n\trepositoryformatversion = 0\n");
  fs::create_directories(person / "repo" / ".git" / "objects");
  return person;
}

using Planted = testing::PlantedEntry;
using testing::at_or_below;

struct Row {
  fs::path place;  // relative to the workspace
  Planted planted;
  // For a link: where it leads, relative to the person's folder.
  fs::path target = {};
};

std::string row_name(const Row& row) {
  return std::string(testing::planted_entry_name(row.planted)) + " at " + row.place.string();
}

std::vector<Row> rows() {
  std::vector<Row> out = {
      {"accounts", Planted::LinkToFolder, "accounts"},
      {"accounts/xiaohongshu", Planted::LinkToFolder, "accounts/xiaohongshu"},
      {"accounts/xiaohongshu/acc1", Planted::LinkToFolder, "accounts/xiaohongshu/acc1"},
      {"accounts/xiaohongshu/acc1/writing-style-skill", Planted::LinkToFolder,
       "accounts/xiaohongshu/acc1/writing-style-skill"},
      {".git", Planted::LinkToFolder, "repo/.git"},
      {".git/refs", Planted::LinkToFolder, "repo/.git/refs"},
      {".git/HEAD", Planted::LinkToFile, "repo/.git/HEAD"},
  };
  for (const BlockFile& file : block_files()) {
    out.push_back({file.place, Planted::LinkToFile, file.place});
    out.push_back({file.place, Planted::LinkToFolder, file.place.parent_path()});
  }
  std::vector<fs::path> read_places = {"accounts/catalog.json", ".git/commondir", ".git/HEAD",
                                       ".git/refs/heads/main",  ".git/config",    ".git/packed-refs"};
  for (const BlockFile& file : block_files()) read_places.push_back(file.place);
  for (const fs::path& place : read_places) {
    out.push_back({place, Planted::Pipe});
    out.push_back({place, Planted::SparseFile});
  }
  // The checkout's ".git" a pipe, as a ".git" file would stand there.
  out.push_back({".git", Planted::Pipe});
  return out;
}

bool plant(const Row& row, const fs::path& ws, const fs::path& person) {
  return testing::plant_entry(ws / row.place, row.planted, person / row.target);
}

// Every file of the data folder and the workspace that holds `text`.
std::vector<std::string> files_holding(const std::vector<fs::path>& tops, const std::string& text) {
  std::vector<std::string> found;
  for (const fs::path& top : tops) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->file_size(ec) > (uint64_t{8} << 20)) continue;
      if (testing::read_file(it->path()).find(text) != std::string::npos) found.push_back(it->path().string());
    }
  }
  return found;
}

TEST(AccountReadsTurnsE2e, NoPlantedLinkPipeOrHugeFileReachesTheModelOrHoldsUpATurn) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({testing::openai_text_reply("好的")});
  testing::write_official_chat_store(env, provider);
  const fs::path ws = workspace_of(env);
  const fs::path person = write_persons(env);

  std::vector<Row> table;
  int id = 1;
  bool held = false;
  size_t ended = 0;
  {
    Headless app;
    // The workspace exists once the program has started.
    ASSERT_FALSE(app.invoke(id++, "accounts:list", nullptr).is_null());
    table = rows();
    for (size_t n = 0; n < table.size() && !held; ++n) {
      const Row& row = table[n];
      SCOPED_TRACE(row_name(row));
      write_plain(ws);
      if (!plant(row, ws, person)) break;
      const std::string session = "row-" + std::to_string(n);
      const std::string message = "第" + std::to_string(n) + "轮的问题";
      const size_t requests_before = provider.request_count();
      app.call(id++, "chat:send-message", Json{{"sessionId", session}, {"message", message}}, "ipc_send");
      if (!app.turn_ended(session)) {
        ADD_FAILURE() << "the turn did not end";
        held = true;
        break;
      }
      ++ended;
      std::string sent;
      const std::vector<testing::RecordedRequest> requests = provider.requests();
      for (size_t i = requests_before; i < requests.size(); ++i)
        if (requests[i].body.find(message) != std::string::npos) sent += requests[i].body;
      ASSERT_FALSE(sent.empty()) << "the turn asked the model";
      const size_t marked = sent.find(kMark);
      EXPECT_EQ(marked, std::string::npos) << sent.substr(marked > 200 ? marked - 200 : 0, 400);
      for (const BlockFile& file : block_files()) {
        if (at_or_below(file.place, row.place) || at_or_below("accounts/catalog.json", row.place)) continue;
        EXPECT_NE(sent.find(file.plain), std::string::npos) << file.place << " still reaches the model";
      }
    }
    EXPECT_EQ(ended, table.size()) << "turns that ended";
    EXPECT_EQ(app.finish_or_kill(held), 0);
  }
  // Nothing of the person's was stored by the turns either (their branch's
  // name in a transcript included).
  const std::vector<fs::path> tops = {env.app_data(), ws};
  EXPECT_EQ(files_holding(tops, kMark), std::vector<std::string>{});
  EXPECT_EQ(files_holding(tops, kPersonsBranch), std::vector<std::string>{});
  if (held) return;

  // A start with the pipes still in place: its turn ends, and it exits.
  write_plain(ws);
  for (const fs::path& place : {fs::path(".git/commondir"), block_files().front().place})
    if (!testing::plant_entry(ws / place, Planted::Pipe)) return;
  Headless again;
  again.call(id++, "chat:send-message", Json{{"sessionId", "after-restart"}, {"message", "再问一次"}}, "ipc_send");
  const bool ended_again = again.turn_ended("after-restart");
  EXPECT_TRUE(ended_again) << "the turn after a restart did not end";
  EXPECT_EQ(again.finish_or_kill(!ended_again), 0);
}

}  // namespace
}  // namespace zarvo
