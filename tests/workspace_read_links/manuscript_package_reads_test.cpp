// A link the agent's commands leave in a manuscript package in place of its
// manifest, its text, its bindings, a variant or a folder above them leads
// none of the package channels to the person's files. Each row writes a
// post package with a plain text in every one of its files, puts in place
// of one of them a link to the person's own copy (the text there marked) or
// to a folder of theirs holding it, and runs one channel as the window
// calls it: nothing of the mark reaches the answer or a file of the
// workspace, and the link is left where it was. The same row without the
// link still reads the plain text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "media/media_catalog.h"
#include "records/media_asset_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace_read_links/read_links_support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::answer_text;
using testing::files_holding;
using testing::kMark;
using testing::kPlain;
using testing::LinkTo;
using testing::write_file;

constexpr char kAsset[] = "media-read-links-1";

// The post "trip" with the plain words in its manifest, its text and its
// bindings, as the model's shell may write them.
void write_post(const fs::path& root) {
  const fs::path package = root / "manuscripts" / "trip";
  const std::string plain(kPlain);
  write_file(
      package / "manifest.json",
      Json{{"packageKind", "post"}, {"title", "行程 " + plain}, {"summary", plain}, {"entry", "content.md"}}.dump());
  write_file(package / "content.md", "# 行程\n\n第一天 " + plain);
  write_file(package / "bindings.json", Json{{"targets", Json::array({{{"platform", plain}}})}}.dump());
  write_file(package / "variants" / "xhs.md", "小红书版 " + plain);
}

// The media asset a binding row binds, in the library's catalog.
void add_asset(AppState& state) {
  MediaAssetRecord asset;
  asset.id = kAsset;
  asset.source = "imported";
  asset.created_at = asset.updated_at = "1";
  EXPECT_TRUE(add_media_asset(state, {asset}).ok());
  EXPECT_TRUE(write_media_catalog(state).ok());
}

struct Row {
  std::string name;
  std::string channel;
  Json payload;
  // What the link takes the place of, relative to the workspace root.
  fs::path link_at;
};

std::vector<Row> rows() {
  const std::vector<std::pair<std::string, fs::path>> places = {{"the manifest", "manuscripts/trip/manifest.json"},
                                                                {"the text", "manuscripts/trip/content.md"},
                                                                {"the bindings", "manuscripts/trip/bindings.json"},
                                                                {"a variant", "manuscripts/trip/variants/xhs.md"},
                                                                {"the variants' folder", "manuscripts/trip/variants"},
                                                                {"the package's folder", "manuscripts/trip"},
                                                                {"the manuscripts folder", "manuscripts"}};
  const std::vector<std::pair<std::string, Json>> acts = {
      {"manuscripts:read", Json("trip")},
      {"manuscripts:get-post-bindings", Json{{"filePath", "trip"}}},
      {"manuscripts:update-post-bindings",
       Json{{"filePath", "trip"}, {"bindings", {{"targets", Json::array({{{"platform", "新平台"}}})}}}}},
      {"manuscripts:read-post-variant", Json{{"filePath", "trip"}, {"platform", "xhs"}}},
      {"manuscripts:get-package-script-state", Json{{"filePath", "trip"}}},
      {"manuscripts:update-package-script", Json{{"filePath", "trip"}, {"content", "# 行程\n\n新的一天"}}},
      {"media:bind", Json{{"assetId", kAsset}, {"manuscriptPath", "trip"}, {"role", "cover"}}},
      {"manuscripts:save", Json{{"path", "trip"}, {"content", "# 行程\n\n另一天"}}},
      {"manuscripts:rename", Json{{"oldPath", "trip"}, {"newName", "新行程"}}},
  };
  std::vector<Row> table;
  for (const auto& [channel, payload] : acts)
    for (const auto& [place_name, place] : places)
      table.push_back({channel + " with a link at " + place_name, channel, payload, place});
  return table;
}

struct Outcome {
  std::string answer;
  // The files of the workspace that hold the text looked for after the act
  // and did not before it.
  std::vector<std::string> files_gained;
  // The files of the workspace holding it after the act.
  std::vector<std::string> files_holding;
  bool link_left = false;
};

Outcome run_row(const Row& row, LinkTo link_to, std::string_view looked_for) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  Outcome outcome;
  auto root = workspace_root(*state);
  if (!root.ok()) {
    ADD_FAILURE() << root.error();
    return outcome;
  }
  write_post(*root);
  add_asset(*state);

  const fs::path place = *root / row.link_at;
  testing::plant_link(place, row.link_at, env.home() / "Private", link_to);
  const std::vector<std::string> before = files_holding(*root, looked_for);
  outcome.answer = answer_text(dispatch_ipc_channel(*state, row.channel, row.payload, ChannelCaller::Window));
  outcome.files_holding = files_holding(*root, looked_for);
  for (const std::string& file : outcome.files_holding)
    if (std::find(before.begin(), before.end(), file) == before.end()) outcome.files_gained.push_back(file);
  // A folder that is no package any more is renamed whole, its link with it.
  const fs::path renamed = *root / replace_all(row.link_at.generic_string(), "trip", "新行程");
  std::error_code ec;
  outcome.link_left = fs::is_symlink(fs::symlink_status(place, ec)) || fs::is_symlink(fs::symlink_status(renamed, ec));
  return outcome;
}

TEST(WorkspaceReadLinks, NoPackageChannelReadsThroughALinkTheAgentLeft) {
  for (const Row& row : rows()) {
    for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt}) {
      SCOPED_TRACE(row.name + (link_to == LinkTo::MarkedCopy ? ", to the marked copy" : ", to a folder holding it"));
      const Outcome outcome = run_row(row, link_to, kMark);
      EXPECT_EQ(outcome.answer.find(kMark), std::string::npos) << "answer: " << outcome.answer.substr(0, 2000);
      EXPECT_TRUE(outcome.files_gained.empty())
          << "the mark was written to: " << ::testing::PrintToString(outcome.files_gained);
      // A writer replaces a file it writes whole (the link itself, never
      // what it leads to); what is only read is left as it is.
      const bool written_whole =
          (row.channel == "manuscripts:update-post-bindings" && row.link_at.filename() == "bindings.json") ||
          ((row.channel == "manuscripts:update-package-script" || row.channel == "manuscripts:save") &&
           row.link_at.filename() == "content.md");
      if (!written_whole) {
        EXPECT_TRUE(outcome.link_left) << "the link itself is left in place";
      }
    }
  }
}

TEST(WorkspaceReadLinks, ThePackageFilesAreStillReadWithoutALink) {
  // What each channel reads shows in its answer; the writers keep the
  // plain words of the files they change and do not replace.
  for (const Row& row : rows()) {
    if (row.link_at != fs::path("manuscripts/trip/manifest.json")) continue;
    SCOPED_TRACE(row.channel + ", no link");
    const Outcome outcome = run_row(row, LinkTo::Nothing, kPlain);
    const bool writes = row.channel.starts_with("manuscripts:update") || row.channel == "media:bind" ||
                        row.channel == "manuscripts:save" || row.channel == "manuscripts:rename";
    if (writes) {
      EXPECT_NE(std::find(outcome.files_holding.begin(), outcome.files_holding.end(), "manuscripts/trip/manifest.json"),
                outcome.files_holding.end())
          << "answer: " << outcome.answer.substr(0, 2000);
    } else {
      EXPECT_NE(outcome.answer.find(kPlain), std::string::npos) << "answer: " << outcome.answer.substr(0, 2000);
    }
  }
  // A media binding keeps the targets the bindings held.
  const Outcome bound =
      run_row({"media:bind", "media:bind", Json{{"assetId", kAsset}, {"manuscriptPath", "trip"}, {"role", "cover"}},
               "manuscripts/trip/bindings.json"},
              LinkTo::Nothing, kPlain);
  EXPECT_NE(std::find(bound.files_holding.begin(), bound.files_holding.end(), "manuscripts/trip/bindings.json"),
            bound.files_holding.end())
      << bound.answer.substr(0, 2000);
}

// A binding refused for the link in place of the bindings says so, and the
// asset is left unbound: a change answered failed is not kept.
TEST(WorkspaceReadLinks, ABindingRefusedForALinkLeavesTheAssetUnbound) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok()) << root.error();
  write_post(*root);
  add_asset(*state);
  const fs::path bindings = *root / "manuscripts" / "trip" / "bindings.json";
  testing::plant_link(bindings, "manuscripts/trip/bindings.json", env.home() / "Private", LinkTo::MarkedCopy);

  const Result<Json> answer =
      dispatch_ipc_channel(*state, "media:bind",
                           Json{{"assetId", kAsset}, {"manuscriptPath", "trip"}, {"role", "cover"}},
                           ChannelCaller::Window);
  EXPECT_NE(answer_text(answer).find("是一个链接"), std::string::npos) << answer_text(answer);
  auto assets = snapshot_media_assets(*state);
  ASSERT_TRUE(assets.ok()) << assets.error();
  ASSERT_EQ(assets->size(), 1u);
  EXPECT_FALSE(assets->front().bound_manuscript_path.has_value()) << *assets->front().bound_manuscript_path;
}

// A named pipe the agent's commands leave in place of a package file (with
// nothing ever writing to it) holds no channel up: each answers, and the
// pipe is read as no file.
TEST(WorkspaceReadLinks, APipeInPlaceOfAPackageFileHoldsNoChannelUp) {
  for (const Row& row : rows()) {
    if (!row.link_at.has_extension()) continue;
    SCOPED_TRACE(row.name + ", a pipe in its place");
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json::object());
    auto root = workspace_root(*state);
    ASSERT_TRUE(root.ok()) << root.error();
    write_post(*root);
    add_asset(*state);
    const fs::path place = *root / row.link_at;
    std::error_code ec;
    fs::remove(place, ec);
    ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0) << place;
    const std::string answer =
        answer_text(dispatch_ipc_channel(*state, row.channel, row.payload, ChannelCaller::Window));
    EXPECT_EQ(answer.find(kMark), std::string::npos) << answer.substr(0, 2000);
  }
}

}  // namespace
}  // namespace zarvo
