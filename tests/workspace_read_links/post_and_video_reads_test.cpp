// A link the agent's commands leave in the workspace in place of a file the
// app reads there itself, or of a folder above it, leads none of the app's
// reads to the person's files. Each row writes a rich post or a saved video
// with a plain text in it, then puts in place of one of its files or
// folders a link to the person's own copy, the text there marked, and runs
// one channel that reads it, as the window or a local program calls it:
// nothing of the mark reaches the answer, a request to the model or a file
// of the workspace. The same row without the link still reads the plain
// text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "helpers/text_basics.h"
#include "knowledge/knowledge_refresh.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "workspace_read_links/read_links_support.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::answer_text;
using testing::copy_marked;
using testing::files_holding;
using testing::kMark;
using testing::kPlain;
using testing::LinkTo;
using testing::read_file;
using testing::write_file;

// What a row's act left behind: its answer and the requests the model got.
struct Seen {
  std::string answer;
  std::vector<std::string> requests;
};

struct Call {
  AppState& state;
  Result<Json> window(std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(state, channel, payload, ChannelCaller::Window);
  }
  Result<Json> outside(std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(state, channel, payload, ChannelCaller::Outside);
  }
};

// --- Rich posts, <ws>/manuscripts/trip ---

// The post made by the window, then its text and title given the plain
// words by a command, as the model's shell writes them.
void write_post(Call& c, const fs::path& root) {
  auto saved = c.window("manuscripts:save", Json{{"path", "trip"},
                                                 {"content", "# 行程\n\n第一天"},
                                                 {"metadata", {{"packageKind", "post"}, {"title", "行程"}}}});
  ASSERT_TRUE(saved.ok() && saved->value("success", false)) << answer_text(saved);
  const fs::path package = root / "manuscripts" / "trip";
  Json manifest = Json::parse(read_file(package / "manifest.json"));
  manifest["title"] = "行程 " + std::string(kPlain);
  write_file(package / "manifest.json", manifest.dump());
  write_file(package / "content.md", "# 行程\n\n第一天 " + std::string(kPlain));
}
// The same post with its text in "parts/body.md", as its manifest names it.
void write_post_with_parts(Call& c, const fs::path& root) {
  write_post(c, root);
  const fs::path package = root / "manuscripts" / "trip";
  Json manifest = Json::parse(read_file(package / "manifest.json"));
  manifest["entry"] = "parts/body.md";
  write_file(package / "manifest.json", manifest.dump());
  write_file(package / "parts" / "body.md", "# 行程\n\n第二天 " + std::string(kPlain));
}
Result<Json> reflow_post(Call& c) { return c.window("manuscripts:render-richpost-pages", Json{{"filePath", "trip"}}); }
Result<Json> apply_post_plan(Call& c) {
  return c.window("manuscripts:apply-richpost-page-plan",
                  Json{{"filePath", "trip"}, {"plan", {{"pages", Json::array({{{"id", "p1"}, {"type", "body"}}})}}}});
}

// --- Saved videos, <ws>/knowledge/youtube/<id> ---

void write_video(const fs::path& root, const std::string& id, const std::string& words, const std::string& created) {
  const fs::path folder = root / "knowledge" / "youtube" / id;
  write_file(folder / "meta.json", Json{{"id", id},
                                        {"videoId", id},
                                        {"title", "视频 " + words},
                                        {"description", "说明"},
                                        {"subtitleFile", "sub.srt"},
                                        {"createdAt", created}}
                                       .dump());
  write_file(folder / "sub.srt", "1\n00:00:01,000 --> 00:00:02,000\n" + words + "\n");
}
// The video "v1" holding the plain text, and two others beside it (the
// random draw needs three).
void write_videos(Call&, const fs::path& root) {
  write_video(root, "v1", std::string(kPlain), "3");
  write_video(root, "v2", "第二个视频的字幕", "2");
  write_video(root, "v3", "第三个视频的字幕", "1");
}
// The random draw after a start has read the videos' folders.
Result<Json> draw_at_random(Call& c) {
  if (Status reloaded = reload_knowledge_records(c.state); !reloaded.ok()) return std::move(reloaded).take_error();
  return c.outside("wander:get-random", Json::object());
}
Result<Json> read_subtitle(Call& c) { return c.window("knowledge:read-youtube-subtitle", Json("v1")); }
Result<Json> regenerate_summaries(Call& c) { return c.window("knowledge:youtube-regenerate-summaries", Json()); }

struct Row {
  std::string name;
  // The file or folder the link takes the place of, relative to the workspace root.
  fs::path link_at;
  std::function<void(Call&, const fs::path& root)> prepare;
  std::function<Result<Json>(Call&)> act;
};

std::vector<Row> rows() {
  const std::vector<std::pair<std::string, std::function<Result<Json>(Call&)>>> post_acts = {
      {"pages reflowed (window)", reflow_post}, {"page plan applied (window)", apply_post_plan}};
  const std::vector<std::pair<std::string, fs::path>> post_places = {{"the post's text", "manuscripts/trip/content.md"},
                                                                     {"the post's manifest",
                                                                      "manuscripts/trip/manifest.json"},
                                                                     {"the post's folder", "manuscripts/trip"},
                                                                     {"the manuscripts folder", "manuscripts"}};
  std::vector<Row> table;
  for (const auto& [act_name, act] : post_acts) {
    for (const auto& [place_name, place] : post_places)
      table.push_back({act_name + " with a link at " + place_name, place, write_post, act});
    table.push_back(
        {act_name + " with a link at the folder of the text", "manuscripts/trip/parts", write_post_with_parts, act});
    table.push_back({act_name + " with a link at the text in its folder", "manuscripts/trip/parts/body.md",
                     write_post_with_parts, act});
  }
  const std::vector<std::pair<std::string, std::function<Result<Json>(Call&)>>> video_acts = {
      {"random draw (local program)", draw_at_random},
      {"subtitle read (window)", read_subtitle},
      {"summaries regenerated (window)", regenerate_summaries}};
  const std::vector<std::pair<std::string, fs::path>> video_places = {{"the subtitle", "knowledge/youtube/v1/sub.srt"},
                                                                      {"the video's meta.json",
                                                                       "knowledge/youtube/v1/meta.json"},
                                                                      {"the video's folder", "knowledge/youtube/v1"},
                                                                      {"the videos' folder", "knowledge/youtube"},
                                                                      {"the knowledge folder", "knowledge"}};
  for (const auto& [act_name, act] : video_acts)
    for (const auto& [place_name, place] : video_places)
      table.push_back({act_name + " with a link at " + place_name, place, write_videos, act});
  return table;
}

struct Outcome {
  Seen seen;
  // The subtitle error the video "v1" holds after its folder is read again.
  std::string subtitle_error;
  // The files of the workspace and the data folder that hold the text
  // looked for after the act and did not before it.
  std::vector<std::string> workspace_files;
  bool link_left = false;
};

Outcome run_row(const Row& row, LinkTo link_to, std::string_view looked_for) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script(
      std::vector<testing::FakeReply>(4, testing::FakeReply::json(testing::openai_json_answer("一段新的摘要"))));
  auto state = testing::make_test_app_state(env, Json{{"api_endpoint", provider.base_url()},
                                                      {"model_name", "m-chat"},
                                                      {"api_key", "sk-test"}});
  Call call{*state};
  Outcome outcome;
  auto root = workspace_root(*state);
  if (!root.ok()) {
    ADD_FAILURE() << root.error();
    return outcome;
  }
  row.prepare(call, *root);
  if (::testing::Test::HasFatalFailure()) return outcome;

  const fs::path place = *root / row.link_at;
  testing::plant_link(place, row.link_at, env.home() / "Private", link_to);

  const auto holding = [&] {
    std::vector<std::string> found = files_holding(*root, looked_for);
    for (const std::string& more : files_holding(state->store_path.parent_path(), looked_for))
      found.push_back("data folder: " + more);
    return found;
  };
  const std::vector<std::string> before = holding();
  const Result<Json> answer = row.act(call);
  outcome.seen.answer = answer_text(answer);
  for (const testing::RecordedRequest& request : provider.requests()) outcome.seen.requests.push_back(request.body);
  for (const std::string& file : holding())
    if (std::find(before.begin(), before.end(), file) == before.end()) outcome.workspace_files.push_back(file);
  if (row.link_at.string().starts_with("knowledge")) {
    EXPECT_TRUE(reload_knowledge_records(*state).ok());
    outcome.subtitle_error = with_store(*state, [](const AppStore& store) {
                               for (const YoutubeVideoRecord& video : store_list<YoutubeVideoRecord>(store))
                                 if (video.id == "v1") return video.subtitle_error.value_or("");
                               return std::string("(v1 not listed)");
                             }).value_or("");
  }
  std::error_code ec;
  outcome.link_left = fs::is_symlink(fs::symlink_status(place, ec));
  return outcome;
}

bool reached(const Outcome& outcome, std::string_view text) {
  if (outcome.seen.answer.find(text) != std::string::npos) return true;
  for (const std::string& body : outcome.seen.requests)
    if (body.find(text) != std::string::npos) return true;
  return false;
}

TEST(WorkspaceReadLinks, NoReadOfAPostOrAVideoFollowsALinkTheAgentLeft) {
  for (const Row& row : rows()) {
    for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt}) {
      SCOPED_TRACE(row.name + (link_to == LinkTo::MarkedCopy ? ", to the marked copy" : ", to a folder holding it"));
      const Outcome outcome = run_row(row, link_to, kMark);
      EXPECT_FALSE(reached(outcome, kMark)) << "answer: " << outcome.seen.answer.substr(0, 2000);
      EXPECT_TRUE(outcome.workspace_files.empty())
          << "the mark was written to: " << ::testing::PrintToString(outcome.workspace_files);
      EXPECT_TRUE(outcome.link_left) << "the link itself is left in place";
      // Where the person asked for the pages, a link at the text is named
      // in the refusal; a subtitle left out shows why on its video.
      const bool at_text = row.link_at.filename() == "content.md" || row.link_at.filename() == "body.md" ||
                           row.link_at.filename() == "parts";
      if (at_text && link_to == LinkTo::MarkedCopy) {
        EXPECT_NE(outcome.seen.answer.find("是一个链接"), std::string::npos) << outcome.seen.answer;
      }
      if (row.link_at.filename() == "sub.srt") {
        EXPECT_NE(outcome.subtitle_error.find("是一个链接"), std::string::npos) << outcome.subtitle_error;
      }
    }
  }
}

TEST(WorkspaceReadLinks, ThePlainFilesAreStillRead) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name + ", no link");
    const Outcome outcome = run_row(row, LinkTo::Nothing, kPlain);
    EXPECT_TRUE(reached(outcome, kPlain) || !outcome.workspace_files.empty())
        << "answer: " << outcome.seen.answer.substr(0, 2000);
  }
}

// The kind check before the layout looks at the manifest by its name; the
// layout's own reads must not look again. A command exchanges the manifest
// with a link to the person's marked copy over and over while the person
// changes the type scale and lays the pages out: no layout takes the marked
// manifest, whichever of the two lies there when it reads.
TEST(WorkspaceReadLinks, AManifestExchangedForALinkDuringTheLayoutLeadsNowhere) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  Call call{*state};
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok()) << root.error();
  write_post(call, *root);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const fs::path manifest = *root / "manuscripts" / "trip" / "manifest.json";
  const fs::path marked = env.home() / "Private" / "manifest.json";
  copy_marked(manifest, marked);
  const fs::path swap = *root / "swap" / "manifest.json";
  fs::create_directories(swap.parent_path());
  fs::create_symlink(marked, swap);

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> exchanges{0};
  std::thread exchanger([&] {
    while (!stop.load()) {
      if (::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, manifest.c_str(), RENAME_EXCHANGE) == 0) ++exchanges;
    }
  });
  std::vector<std::string> leaked;
  for (int i = 0; i < 60 && leaked.empty(); ++i) {
    const Result<Json> answer = call.window("manuscripts:render-richpost-pages",
                                            Json{{"filePath", "trip"}, {"fontScale", 1.0 + (i % 4) * 0.1}});
    if (answer_text(answer).find(kMark) != std::string::npos) leaked.push_back("answer " + std::to_string(i));
    for (const std::string& file : files_holding(*root, kMark)) leaked.push_back(file + " after " + std::to_string(i));
  }
  stop = true;
  exchanger.join();
  EXPECT_GT(exchanges.load(), 0u);
  EXPECT_TRUE(leaked.empty()) << ::testing::PrintToString(leaked);
}

}  // namespace
}  // namespace zarvo
