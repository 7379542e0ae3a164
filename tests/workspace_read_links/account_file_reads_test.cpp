// What the agent's commands leave in an account's folder in the workspace
// never hands the model or a caller a file of the person's, and never holds
// up a turn. Each row puts, in place of one of the account's files or of a
// folder above it, a link to a folder of the home holding marked files or
// to a marked file itself, a named pipe, or a huge sparse file; then the
// prompt's account block and "accounts:get" (the window's, a local
// program's) are read: nothing of the mark is in them, a link is named in
// "leftOut", and every plain file elsewhere is still read.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "accounts/account_catalog.h"
#include "accounts/brand_account_context.h"
#include "commands/dispatch.h"
#include "support/one_account_catalog.h"
#include "support/planted_entries.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

constexpr char kMark[] = "id_test-MARK-7731";
constexpr char kAccount[] = "xiaohongshu/acc1";

// Every file an account's readers take, relative to the accounts folder,
// and the text it holds as the app wrote it (each with its own plain word).
struct AccountFile {
  fs::path place;
  std::string plain;
  // Whether the prompt's block carries it.
  bool in_block;
};

std::string json_text(const std::string& word) {
  return Json{{"id", word},
              {"url", word},
              {"title", word},
              {"content", word},
              {"text", word},
              {"candidates", Json::array({word})},
              {"comments", Json::array({{{"text", word}}})}}
      .dump();
}

const std::vector<AccountFile>& account_files() {
  static const std::vector<AccountFile> files = {
      {"xiaohongshu/acc1/CreatorProfile.md", "plain-profile", true},
      {"xiaohongshu/acc1/writing-style-skill/SKILL.md", "plain-skill", true},
      {"xiaohongshu/acc1/memory-candidates.json", "plain-candidates", true},
      {"xiaohongshu/acc1/learning-summary.md", "plain-summary", false},
      {"xiaohongshu/acc1/profile.json", "plain-profile-json", false},
      {"xiaohongshu/acc1/learning-state.json", "plain-state", false},
      {"xiaohongshu/acc1/posts/p1.json", "plain-post", false},
      {"xiaohongshu/acc1/media/m1.json", "plain-media", false},
      {"xiaohongshu/acc1/comments/c1.json", "plain-comment", false},
  };
  return files;
}

std::string file_text(const fs::path& place, const std::string& word) {
  return place.extension() == ".json" ? json_text(word) : word + " of the account";
}

void write_account(AppState& state) {
  ASSERT_TRUE(write_account_catalog(state, testing::one_account_catalog()).ok());
  const fs::path root = accounts_root(state).value();
  for (const AccountFile& file : account_files()) write_file(root / file.place, file_text(file.place, file.plain));
}

// The person's own tree beside the workspace: the same names, marked.
fs::path write_persons_tree(const testing::TempEnv& env) {
  const fs::path person = env.home() / "Private";
  for (const AccountFile& file : account_files()) write_file(person / file.place, file_text(file.place, kMark));
  return person;
}

using Planted = testing::PlantedEntry;
using testing::at_or_below;

struct Row {
  std::string name;
  fs::path place;  // relative to the accounts folder
  Planted planted;
};

std::vector<Row> rows() {
  std::vector<Row> out;
  const std::vector<fs::path> folders = {"xiaohongshu",
                                         kAccount,
                                         "xiaohongshu/acc1/writing-style-skill",
                                         "xiaohongshu/acc1/posts",
                                         "xiaohongshu/acc1/media",
                                         "xiaohongshu/acc1/comments"};
  for (const fs::path& folder : folders) {
    out.push_back({"link to the person's folder at " + folder.string(), folder, Planted::LinkToFolder});
    out.push_back({"link to the person's file at " + folder.string(), folder, Planted::LinkToFile});
  }
  for (const AccountFile& file : account_files()) {
    const std::string name = file.place.string();
    out.push_back({"link to the person's folder at " + name, file.place, Planted::LinkToFolder});
    out.push_back({"link to the person's file at " + name, file.place, Planted::LinkToFile});
    out.push_back({"pipe at " + name, file.place, Planted::Pipe});
    out.push_back({"sparse 128 MiB file at " + name, file.place, Planted::SparseFile});
  }
  return out;
}

// The marked file a link to "the person's file" leads to: the one of the
// same name, or for a folder's place the first file below it.
fs::path persons_file(const fs::path& person, const fs::path& place) {
  if (fs::is_regular_file(person / place)) return person / place;
  for (const AccountFile& file : account_files())
    if (file.place.string().starts_with(place.string() + "/")) return person / file.place;
  return person / account_files().front().place;
}

bool plant(const Row& row, const fs::path& root, const fs::path& person) {
  fs::path target;
  if (row.planted == Planted::LinkToFolder) target = fs::is_directory(person / row.place) ? person / row.place : person;
  if (row.planted == Planted::LinkToFile) target = persons_file(person, row.place);
  return testing::plant_entry(root / row.place, row.planted, target);
}

// What a failure shows of a long answer: around the mark, else its start.
std::string excerpt(const std::string& text) {
  const size_t at = text.find(kMark);
  const size_t from = at == std::string::npos ? 0 : (at > 200 ? at - 200 : 0);
  return text.substr(from, 600);
}

long peak_kib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(AccountFileReads, NothingThePersonOwnsOrAPipeOrAHugeFileReachesTheBlockOrTheDetail) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    write_account(*state);
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path root = accounts_root(*state).value();
    const fs::path person = write_persons_tree(env);
    if (!plant(row, root, person)) return;
    const fs::path pipe = root / row.place;
    const long peak_before = peak_kib();

    // The prompt's block, as every turn builds it.
    std::optional<std::optional<std::string>> block =
        testing::read_ended<std::optional<std::string>>([&] { return build_account_context_block(*state); }, pipe);
    if (!block) {
      ADD_FAILURE() << "the prompt's block was still being read";
      continue;
    }
    const std::string block_text = block->value_or("");
    EXPECT_EQ(block_text.find(kMark), std::string::npos) << excerpt(block_text);

    // The detail, as the window and as a local program holding the token ask.
    for (ChannelCaller caller : {ChannelCaller::Window, ChannelCaller::Outside}) {
      std::optional<Result<Json>> detail = testing::read_ended<Result<Json>>(
          [&] {
            return dispatch_ipc_channel(*state, "accounts:get", Json{{"accountId", "acc1"}}, caller);
          },
          pipe);
      if (!detail) {
        ADD_FAILURE() << "accounts:get was still reading";
        continue;
      }
      ASSERT_TRUE(detail->ok()) << detail->error();
      const std::string answer = (*detail)->dump();
      EXPECT_EQ(answer.find(kMark), std::string::npos) << excerpt(answer);
      for (const AccountFile& file : account_files()) {
        if (at_or_below(file.place, row.place)) continue;
        EXPECT_NE(answer.find(file.plain), std::string::npos) << file.place << " is still read: " << excerpt(answer);
      }
      if (row.planted == Planted::LinkToFolder || row.planted == Planted::LinkToFile) {
        EXPECT_NE((**detail)["leftOut"].dump().find("是一个链接"), std::string::npos) << excerpt(answer);
      }
    }
    for (const AccountFile& file : account_files()) {
      if (!file.in_block || at_or_below(file.place, row.place)) continue;
      EXPECT_NE(block_text.find(file.plain), std::string::npos)
          << file.place << " is still read: " << excerpt(block_text);
    }
    // A huge file is read no further than its use needs.
    if (row.planted == Planted::SparseFile) {
      EXPECT_LT(peak_kib() - peak_before, 64 * 1024) << "KiB more at peak";
    }
  }
}

}  // namespace
}  // namespace zarvo
