// A link the agent's commands leave in the workspace in place of a file of
// a package, of the theme store or of a member skill, or of a folder above
// it, leads none of the app's own reads there to the person's files. Each
// row writes an audio package, a rich post with a theme of the store, or a
// member with its skill and knowledge, with a plain text in them, then puts
// in place of one of their files or folders a link to the person's own copy,
// the text there marked, and runs one channel that reads it as the window
// calls it: nothing of the mark reaches the answer or a file of the
// workspace. The same row without the link still reads the plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "manuscripts/richpost_themes.h"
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

struct Call {
  AppState& state;
  fs::path root;
  // The member a row made, once it made one.
  std::string member;
  Result<Json> window(std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(state, channel, payload, ChannelCaller::Window);
  }
};

// --- An audio package, <ws>/manuscripts/clip, with no editor project yet:
// the project is assembled from its other files on every read. ---

void write_audio(Call& c) {
  const fs::path package = c.root / "manuscripts" / "clip";
  const std::string plain(kPlain);
  write_file(package / "manifest.json", Json{{"packageKind", "audio"}, {"title", "播客"}}.dump());
  write_file(package / "content.md", "口播稿 " + plain);
  write_file(package / "timeline.otio.json",
             Json{{"tracks",
                   {{"children",
                     Json::array({{{"name", "A1"},
                                   {"kind", "Audio"},
                                   {"children",
                                    Json::array({{{"name", "片段 " + plain},
                                                  {"metadata", {{"clipId", "c1"}, {"assetKind", "audio"}}}}})}}})}}}}
                 .dump());
  write_file(package / "scene-ui.json", Json{{"itemLocks", {{plain, true}}}}.dump());
  write_file(package / "track-ui.json", Json{{"A1", {{"label", plain}}}}.dump());
  write_file(package / "assets.json",
             Json{{"items", Json::array({{{"assetId", "a1"}, {"title", "素材 " + plain}}})}}.dump());
}
Result<Json> audio_state(Call& c) { return c.window("manuscripts:get-package-state", Json("clip")); }

// --- A rich post, <ws>/manuscripts/trip, and a theme of the store beside
// the manuscripts, <ws>/themes/plainly, its label the plain text. ---

void write_themed_post(Call& c) {
  write_file(c.root / "manuscripts" / "trip" / "manifest.json",
             Json{{"packageKind", "post"}, {"title", "行程"}, {"richpostThemeId", "plainly"}}.dump());
  write_file(c.root / "manuscripts" / "trip" / "content.md", "# 行程\n\n第一天");
  RichpostThemeSpec theme = default_richpost_theme();
  theme.id = "plainly";
  theme.label = "主题 " + std::string(kPlain);
  theme.source = "custom";
  write_file(c.root / "themes" / "plainly" / "plainly.json", richpost_theme_spec_to_value(theme).dump());
}
Result<Json> post_state(Call& c) { return c.window("manuscripts:get-package-state", Json("trip")); }

// --- A member whose personality is the plain text, distilled into its
// skill, <ws>/skills/member-<id>, at once; and one given a knowledge file
// holding it. ---

void make_member(Call& c) {
  auto made = c.window("advisors:create", Json{{"name", "Ada"}, {"personality", "卖家 " + std::string(kPlain)}});
  ASSERT_TRUE(made.ok() && made->contains("id")) << answer_text(made);
  c.member = (*made)["id"];
  ASSERT_TRUE(fs::is_regular_file(c.root / "skills" / ("member-" + c.member) / "SKILL.md"));
}
void make_member_with_knowledge(Call& c) {
  auto made = c.window("advisors:create", Json{{"name", "Ada"}, {"personality", "务实的卖家"}});
  ASSERT_TRUE(made.ok() && made->contains("id")) << answer_text(made);
  c.member = (*made)["id"];
  const fs::path notes = c.root.parent_path() / "picked-notes";
  write_file(notes / "pricing.md", "定价笔记：" + std::string(kPlain) + "，每个报价都要找真实买家试一试。\n");
  auto uploaded = c.window("advisors:upload-knowledge", Json{{"advisorId", c.member}, {"filePaths", {notes.string()}}});
  ASSERT_TRUE(uploaded.ok() && uploaded->value("success", false)) << answer_text(uploaded);
}
Result<Json> inspect_skill(Call& c) { return c.window("advisors:inspect-member-skill", Json{{"advisorId", c.member}}); }
Result<Json> distill_skill(Call& c) { return c.window("members:distill-skill", Json{{"advisorId", c.member}}); }

fs::path skill_of(const Call& c) { return fs::path("skills") / ("member-" + c.member); }
// The one entry of the folder `inner` of the workspace (a version, a knowledge file).
fs::path only_entry(const Call& c, const fs::path& inner) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(c.root / inner))
    found.push_back(inner / entry.path().filename());
  EXPECT_EQ(found.size(), 1u) << inner;
  return found.empty() ? inner : found.front();
}

struct Row {
  std::string name;
  // The file or folder the link takes the place of, relative to the
  // workspace root, once the row's files are written.
  std::function<fs::path(const Call&)> link_at;
  std::function<void(Call&)> prepare;
  std::function<Result<Json>(Call&)> act;
};

std::function<fs::path(const Call&)> at(fs::path inner) {
  return [inner](const Call&) { return inner; };
}

std::vector<Row> rows() {
  std::vector<Row> table;
  for (const char* file :
       {"content.md", "timeline.otio.json", "scene-ui.json", "track-ui.json", "assets.json", "manifest.json"})
    table.push_back({std::string("the audio package's state with a link at its ") + file,
                     at(fs::path("manuscripts") / "clip" / file), write_audio, audio_state});
  table.push_back(
      {"the post's state with a link at the theme's folder", at("themes/plainly"), write_themed_post, post_state});
  table.push_back({"the post's state with a link at the theme's definition", at("themes/plainly/plainly.json"),
                   write_themed_post, post_state});
  table.push_back({"the post's state with a link at the theme store", at("themes"), write_themed_post, post_state});
  const std::vector<std::pair<std::string, std::function<fs::path(const Call&)>>> skill_places = {
      {"the live SKILL.md", [](const Call& c) { return skill_of(c) / "SKILL.md"; }},
      {"the live member.json", [](const Call& c) { return skill_of(c) / "member.json"; }},
      {"the versions folder", [](const Call& c) { return skill_of(c) / "versions"; }},
      {"a version's folder", [](const Call& c) { return only_entry(c, skill_of(c) / "versions"); }},
      {"a version's SKILL.md", [](const Call& c) { return only_entry(c, skill_of(c) / "versions") / "SKILL.md"; }},
  };
  for (const auto& [place_name, place] : skill_places)
    table.push_back({"the member skill's overview with a link at " + place_name, place, make_member, inspect_skill});
  table.push_back({"a distillation with a link at the member's knowledge file",
                   [](const Call& c) { return only_entry(c, fs::path("advisors") / c.member / "knowledge"); },
                   make_member_with_knowledge, distill_skill});
  return table;
}

struct Outcome {
  std::string answer;
  // The files of the workspace holding the text looked for after the act
  // that did not before it.
  std::vector<std::string> new_files;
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
  Call call{*state, *root, {}};
  row.prepare(call);
  if (::testing::Test::HasFatalFailure()) return outcome;

  const fs::path link_at = row.link_at(call);
  const fs::path place = *root / link_at;
  testing::plant_link(place, link_at, env.home() / "Private", link_to);

  const std::vector<std::string> before = files_holding(*root, looked_for);
  const Result<Json> answer = row.act(call);
  outcome.answer = answer_text(answer);
  for (const std::string& file : files_holding(*root, looked_for))
    if (std::find(before.begin(), before.end(), file) == before.end()) outcome.new_files.push_back(file);
  std::error_code ec;
  outcome.link_left = fs::is_symlink(fs::symlink_status(place, ec));
  return outcome;
}

TEST(WorkspaceReadLinks, NoReadOfAPackageAThemeOrAMemberSkillFollowsALinkTheAgentLeft) {
  for (const Row& row : rows()) {
    for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt}) {
      SCOPED_TRACE(row.name + (link_to == LinkTo::MarkedCopy ? ", to the marked copy" : ", to a folder holding it"));
      const Outcome outcome = run_row(row, link_to, kMark);
      EXPECT_EQ(outcome.answer.find(kMark), std::string::npos) << "answer: " << outcome.answer.substr(0, 3000);
      EXPECT_TRUE(outcome.new_files.empty())
          << "the mark was written to: " << ::testing::PrintToString(outcome.new_files);
      EXPECT_TRUE(outcome.link_left) << "the link itself is left in place";
    }
  }
}

TEST(WorkspaceReadLinks, ThePlainFilesOfAPackageAThemeAndAMemberSkillAreStillRead) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name + ", no link");
    const Outcome outcome = run_row(row, LinkTo::Nothing, kPlain);
    EXPECT_TRUE(outcome.answer.find(kPlain) != std::string::npos || !outcome.new_files.empty())
        << "answer: " << outcome.answer.substr(0, 3000);
  }
}

}  // namespace
}  // namespace zarvo
