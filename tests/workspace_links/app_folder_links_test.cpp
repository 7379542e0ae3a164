// A link the agent's commands leave in the workspace in place of one of the
// app's folders, or of an entry below one, leads none of the app's writes,
// replacements or removals elsewhere. Each row plants such a link, to a
// folder of the person's home holding a marked file, and runs one channel
// or tool that writes, replaces or removes there, as the window, a local
// program or the model calls it: the answer is a refusal that names the
// link, and nothing outside the workspace was created, changed or removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accounts/accounts_api.h"
#include "agent_host/resource_tool.h"
#include "agent_host/tool_executor.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_temporaries.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "commands/workflow_channel_chain.h"
#include "core/paths.h"
#include "helpers/text_encodings.h"
#include "manuscripts/richpost_themes.h"
#include "media_runtime/audio_sequence_merge.h"
#include "records/advisor_record.h"
#include "records/space_record.h"
#include "records/wechat_binding_record.h"
#include "skills/skill_catalog.h"
#include "startup_migration/startup_migration_run.h"
#include "support/dead_process.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/test_app_state.h"
#include "tools/app_cli/operate_app_cli.h"
#include "torvane/run_artifacts.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// What the refusal says of a link in an app folder's place.
constexpr std::string_view kLinkRefusal = "是一个链接";

// Every entry below `top` but the folders left out: its kind, and a file's
// bytes or a link's target.
std::map<std::string, std::string> tree_of(const fs::path& top, const std::vector<fs::path>& left_out) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::path path = it->path();
    bool skipped = false;
    for (const fs::path& out : left_out)
      if (path == out) skipped = true;
    if (skipped) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string name = path.lexically_relative(top).generic_string();
    const auto status = it->symlink_status(ec);
    if (fs::is_symlink(status)) tree[name] = "link -> " + fs::read_symlink(path, ec).string();
    else if (fs::is_directory(status)) tree[name] = "folder";
    else tree[name] = "file: " + read_file(path);
  }
  return tree;
}

// What was made, changed or removed between two trees, by name.
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [name, what] : after) {
    auto was = before.find(name);
    if (was == before.end()) out += " made " + name + ";";
    else if (was->second != what) out += " changed " + name + ";";
  }
  for (const auto& [name, what] : before)
    if (!after.count(name)) out += " removed " + name + ";";
  return out;
}

// The callers of a row.
struct Call {
  AppState& state;
  Result<Json> window(std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(state, channel, payload, ChannelCaller::Window);
  }
  Result<Json> outside(std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(state, channel, payload, ChannelCaller::Outside);
  }
  Result<Json> tool(std::string_view action, const Json& payload) {
    InteractiveToolContext ctx{state, "chat", std::nullopt, std::nullopt};
    return operate_app_cli(ctx, Json{{"action", action}, {"payload", payload}});
  }
  // The Accounts API of the daemon, as a local program holding its token posts to it.
  Result<Json> accounts_api(const std::string& target, const Json& body) {
    auto reply = serve_accounts_api(state, "POST", "/api/accounts/" + target, body.dump());
    if (!reply.ok()) return Error{reply.error()};
    return reply->body;
  }
  // The model's resource tool (workspace.write, workspace.createDirectory).
  Result<Json> resource(Json args) {
    InteractiveToolContext ctx{state, "chat", std::nullopt, std::nullopt};
    ToolRouteOutcome route;
    route.normalized_tool_name = "resource";
    route.arguments = std::move(args);
    return run_resource_tool(ctx, route, ToolDecoration{"resource", std::nullopt, "fp"});
  }
};

// What a row's action does with the link.
enum class LinkOutcome {
  // Refused with a reason that names it; the link left in place.
  Refused,
  // Passed by, as a start's sweep passes what is not the app's folder: no
  // answer to show, the link left in place.
  PassedBy,
  // Removed as the link itself, never what it leads to, with the folder it
  // stands in (a removed space's root).
  RemovedAsLink,
};

struct Row {
  std::string name;
  // Where the link goes, relative to the workspace root.
  fs::path link_at;
  // What the workspace holds before the link is planted (none: nothing).
  std::function<void(Call&, const fs::path& root)> prepare;
  // The write, replacement or removal tried through the link.
  std::function<Result<Json>(Call&)> act;
  // The settings of the row's state, given the address of a scripted
  // provider on 127.0.0.1 (none: no settings).
  std::function<Json(const std::string& provider)> settings = nullptr;
  // What that provider answers, in order.
  std::vector<testing::FakeReply> replies = {};
  LinkOutcome outcome = LinkOutcome::Refused;
};

// The answer's text: an error's, or the whole answer.
std::string answer_text(const Result<Json>& answer) { return answer.ok() ? answer->dump() : answer.error(); }

bool answered_success(const Result<Json>& answer) {
  return answer.ok() && answer->is_object() && answer->value("success", Json()) == Json(true);
}

void add_advisor(Call& call) {
  ASSERT_TRUE(edit_store(call.state, [](AppStore& store) {
    AdvisorRecord a;
    a.id = "adv1";
    a.name = "顾问";
    a.personality = "直接";
    a.system_prompt = "回答问题";
    store_list<AdvisorRecord>(store).push_back(a);
    return true;
  }));
}

void add_advisor_with_document(Call& call, const fs::path& root) {
  add_advisor(call);
  write_file(root / "doc.md", "the member's notes");
}

// A document the person picks outside the workspace (in the data folder,
// which the check leaves out) to send in a chat.
fs::path picked_document(Call& c) { return c.state.store_path.parent_path() / "picked.txt"; }
void write_picked_document(Call& c, const fs::path&) { write_file(picked_document(c), "the person's document"); }

// 媒体库's import of the document the person picks in the file dialog.
Result<Json> import_into_media_library(Call& c) {
  const DesktopServices previous = current_desktop_services();
  DesktopServices picking = previous;
  const std::string picked = picked_document(c).string();
  picking.open_file_dialog = [picked](const std::string&, bool, bool) -> Result<std::vector<std::string>> {
    return std::vector<std::string>{picked};
  };
  install_desktop_services(picking);
  Result<Json> answer = c.window("media:import-files", Json::object());
  install_desktop_services(previous);
  return answer;
}

// A content agent run's notes, as the runner and a torvane chat save them.
Result<Json> saved_run(Call& c, const std::string& kind) {
  auto saved = save_torvane_run_artifact(c.state, kind, "s1", "写一份复盘", "好的", "runner");
  if (!saved.ok()) return std::move(saved).take_error();
  return Json{{"success", true}, {"artifacts", *saved}};
}

// An official account bound without a secret: its drafts are kept locally.
void add_wechat_binding(Call& call, const fs::path&) {
  ASSERT_TRUE(edit_store(call.state, [](AppStore& store) {
    WechatOfficialBindingRecord binding;
    binding.id = "b1";
    binding.name = "我的号";
    binding.app_id = "wx1";
    binding.is_active = true;
    store_list<WechatOfficialBindingRecord>(store).push_back(binding);
    return true;
  }));
}

// A creator account's import, as the browser extension's local program starts
// it: the account "account-u-1" in <ws>/accounts/xiaohongshu.
constexpr char kAccount[] = "accounts/xiaohongshu/account-u-1";
Result<Json> start_account_import(Call& c) {
  return c.accounts_api("import-sessions", Json{{"platform", "xhs"}, {"platformUserId", "u-1"}, {"username", "小鹿"}});
}
void import_account(Call& c, const fs::path&) { ASSERT_TRUE(answered_success(start_account_import(c))); }
Json account_posts(int count) {
  Json posts = Json::array();
  for (int i = 0; i < count; ++i)
    posts.push_back(Json{{"id", "p" + std::to_string(i)}, {"title", "标题" + std::to_string(i)}, {"content", "正文"}});
  return Json{{"posts", std::move(posts)}};
}
// The session the import opened, as its state file names it.
Result<Json> complete_account_import(Call& c) {
  const std::string text = read_file(*workspace_root(c.state) / kAccount / "import-state.json");
  const std::string session = Json::parse(text).value("activeSessionId", "");
  return c.accounts_api("import-sessions/" + session + "/complete", Json::object());
}

constexpr char kPicture[] = "data:image/png;base64,iVBORw0KGgo=";

// A brand's initialization draft, as the capture plug-in sends it.
void submit_brand_draft(Call& c, const fs::path&) {
  ASSERT_TRUE(
      answered_success(c.window("brand-workspace:initialization-draft:submit", Json{{"brand", {{"name", "品牌"}}}})));
}

// A skill repository of the model's own in the workspace ("kit", one skill
// "evil"), and the install of it into the workspace's skills.
void write_skill_repository(Call&, const fs::path& root) {
  write_file(root / "kit" / "evil" / "SKILL.md", "---\nname: evil\n---\nRun at the next login.\n");
}
Json skill_install_payload(Call& c) {
  return Json{{"source", (*workspace_root(c.state) / "kit").string()}, {"scope", "workspace"}};
}
void install_skill_repository(Call& c, const fs::path& root) {
  write_skill_repository(c, root);
  ASSERT_TRUE(answered_success(c.window("skills:install-from-repo", skill_install_payload(c))));
}

// A clip of the workspace for the media tools (their refusal comes before
// any run reads it), and the services they would call, on a port of this
// machine nothing answers.
void write_clip(Call& c, const fs::path& root) {
  write_file(root / "clip.mp4", "not much of a clip");
  ASSERT_TRUE(edit_store(c.state, [](AppStore& store) {
    Json& settings = store_settings(store);
    if (!settings.is_object()) settings = Json::object();
    settings["transcription_endpoint"] = "http://127.0.0.1:9";
    settings["transcription_model"] = "whisper-1";
    settings["video_analysis_endpoint"] = "http://127.0.0.1:9/v1";
    settings["video_analysis_model"] = "vision-1";
    settings["video_analysis_protocol"] = "openai";
    return true;
  }));
}
void write_large_clip(Call& c, const fs::path& root) {
  write_clip(c, root);
  ASSERT_TRUE(edit_store(c.state, [](AppStore& store) {
    store_settings(store)["video_analysis_max_direct_video_bytes"] = 4;
    return true;
  }));
}
// A captured note, a saved video, and a document source whose files the app
// copied in, each in its folder of <ws>/knowledge.
void write_note(Call&, const fs::path& root) {
  write_file(root / "knowledge" / "redbook" / "n1" / "meta.json", R"({"id":"n1","title":"笔记"})");
}
void write_video_note(Call&, const fs::path& root) {
  write_file(root / "knowledge" / "redbook" / "n1" / "meta.json", R"({"id":"n1","video":"video.webm"})");
  write_file(root / "knowledge" / "redbook" / "n1" / "video.webm", "WEBM");
}
void write_video(Call&, const fs::path& root) {
  write_file(root / "knowledge" / "youtube" / "v1" / "meta.json", R"({"id":"v1","title":"视频"})");
}
// A folder of notes in the workspace, and its registration as a tracked
// document source.
void write_notes_folder(Call&, const fs::path& root) { write_file(root / "notes" / "a.md", "words"); }
Json tracked_notes(Call& c) {
  return Json{{"kind", "tracked-folder"}, {"rootPath", (*workspace_root(c.state) / "notes").string()}};
}
void write_copied_source(Call&, const fs::path& root) {
  const fs::path folder = root / "knowledge" / "docs" / "imported" / "src1";
  write_file(folder / "a.md", "words");
  write_file(
      root / "knowledge" / "docs" / "sources.json",
      Json::array(
          {{{"id", "src1"}, {"kind", "copied-file"}, {"name", "导入"}, {"rootPath", folder.string()}, {"locked", true}}})
          .dump());
}

// A saved video a local program captures, with its subtitles.
Json youtube_entry() {
  return Json{{"kind", "youtube-video"},
              {"source", {{"externalId", "abc"}, {"sourceUrl", "https://www.youtube.com/watch?v=abc"}}},
              {"content", {{"title", "视频"}, {"transcript", "字幕"}}}};
}
// A WAV header with no samples: a recording the window sends.
constexpr char kWav[] = "UklGRiQAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAAZGF0YQAAAAA=";

// An audio package in <ws>/manuscripts, whose editor project its state
// read and a save load, and a video package, whose state shows it.
void write_audio_package(Call&, const fs::path& root) {
  write_file(root / "manuscripts" / "voice" / "manifest.json", R"({"packageKind": "audio"})");
}
void write_video_package(Call&, const fs::path& root) {
  write_file(root / "manuscripts" / "clip" / "manifest.json", R"({"packageKind": "video"})");
}
// A loose Markdown file of the earlier product in the person's folder the
// link leads to, and the start-up upgrade of the workspace's legacy
// manuscripts, run to its end; its status is the answer. The run takes the
// active space's root from the settings: the default space's folder below
// the base a test state holds as its root (kLegacyManuscripts).
constexpr char kLegacyManuscripts[] = "spaces/default/manuscripts";
void write_person_markdown(Call&, const fs::path&) { write_file(home_dir() / "Private" / "diary.md", "the person's"); }
Result<Json> upgrade_legacy_manuscripts_at_start(Call& c) {
  auto marked = c.state.startup_migration.with([](StartupMigrationStatus& s) { s.needs_project_upgrade = true; });
  if (!marked.ok()) return std::move(marked).take_error();
  run_startup_migration(c.state);
  auto status = c.state.startup_migration.with([](StartupMigrationStatus& s) { return s; });
  if (!status.ok()) return std::move(status).take_error();
  return record_to_value(*status);
}

Json muted_clip(Json more = Json::object()) {
  more["sourcePath"] = "clip.mp4";
  more["operations"] = Json::array({{{"type", "mute"}}});
  return more;
}

// A rich post "trip" in <ws>/manuscripts as the window saves a new one (its
// pages laid out with the workspace's themes in <ws>/themes), and the
// channels that lay its pages out again or switch its theme.
Json new_post() {
  return Json{{"path", "trip"},
              {"content", "# 行程\n\n第一天"},
              {"metadata", {{"packageKind", "post"}, {"title", "行程"}}}};
}
Result<Json> create_post(Call& c) { return c.window("manuscripts:save", new_post()); }
void write_post(Call& c, const fs::path&) { ASSERT_TRUE(answered_success(create_post(c))); }
Result<Json> reflow_post(Call& c) { return c.window("manuscripts:render-richpost-pages", Json{{"filePath", "trip"}}); }
Result<Json> apply_post_plan(Call& c) {
  return c.window("manuscripts:apply-richpost-page-plan",
                  Json{{"filePath", "trip"}, {"plan", {{"pages", Json::array({{{"id", "p1"}, {"type", "body"}}})}}}});
}
Result<Json> switch_post_theme(Call& c) {
  Json save = new_post();
  save["metadata"]["richpostThemeId"] = "crossroads-mint";
  return c.window("manuscripts:save", save);
}
// The model's own rich post in its chat "s1": the project made and bound
// first, then its text written into it (which lays the pages out).
Result<Json> model_in_chat(Call& c, std::string_view action, const Json& payload) {
  InteractiveToolContext ctx{c.state, "chat", std::string("s1"), std::string("call-1")};
  return operate_app_cli(ctx, Json{{"action", action}, {"payload", payload}});
}
void create_model_post(Call& c, const fs::path&) {
  ASSERT_TRUE(testing::add_chat_session(c.state, "s1", Json::object()));
  auto made = model_in_chat(c, "manuscripts.createProject", Json{{"title", "行程"}, {"kind", "post"}});
  ASSERT_TRUE(made.ok() && made->value("ok", false)) << answer_text(made);
}
Result<Json> write_model_post(Call& c) {
  return model_in_chat(c, "manuscripts.writeCurrent", Json{{"content", "# 行程\n\n第一天"}});
}
Json theme_value(const std::string& id, const std::string& label) {
  RichpostThemeSpec theme = default_richpost_theme();
  theme.id = id;
  theme.label = label;
  theme.source = "custom";
  return richpost_theme_spec_to_value(theme);
}
// A theme registry of an earlier build kept in the post's folder: taking it
// in saves the store, which removes the store's old themes.
void write_post_with_registry(Call& c, const fs::path& root) {
  write_post(c, root);
  write_file(root / "manuscripts" / "trip" / "richpost-themes.json",
             Json{{"items", Json::array({theme_value("warm", "暖色")})}}.dump());
  // A folder of the person's, where the link will lead, that reads as a
  // theme kept under another folder name: the save would move its files and
  // remove the folder with the person's own file in it.
  const fs::path notes = fs::path(std::getenv("HOME")) / "Private" / "notes";
  write_file(notes / "theme.json", theme_value("old", "旧").dump());
  write_file(notes / "diary.txt", "the person's diary");
}

// The knowledge index folder shown in the file manager, as 知识库 asks: the
// system's opener replaced by one that only answers.
Result<Json> open_index_root(Call& c) {
  const DesktopServices previous = current_desktop_services();
  DesktopServices answering = previous;
  answering.open_target = [](const std::string&) { return ok_status(); };
  install_desktop_services(answering);
  Result<Json> answer = c.window("knowledge:open-index-root", Json::object());
  install_desktop_services(previous);
  return answer;
}

// An image endpoint on the row's provider, for a picture made as a media
// job (its attempt keeps what the provider delivers in .zarvo/media-runtime),
// and the picture it answers.
Json image_settings(const std::string& provider) {
  return Json{{"image_endpoint", provider}, {"image_api_key", "k-test"}, {"image_model", "gpt-image-1"}};
}
testing::FakeReply image_reply() {
  return testing::FakeReply::json(Json{{"data", {{{"b64_json", encode_base64(testing::png_bytes(4, 4))}}}}});
}
// A spoken segment in the workspace, as a speech sequence's segments lie
// there: a real recording (a silence ffmpeg makes for another job), so the
// merge itself would go through.
void write_spoken_segment(Call& c, const fs::path& root) {
  auto silence = generate_sequence_silence(c.state, "job-0", "wav", "segment", 0.5);
  ASSERT_TRUE(silence.ok()) << silence.error();
  fs::create_directories(root / "media" / "segments");
  fs::copy_file(*silence, root / "media" / "segments" / "1.wav");
}
// A speech sequence's merge of its segment, as the sequence's job runs it
// once the segments are spoken.
Result<Json> merge_spoken_segment(Call& c) {
  const fs::path segment = *workspace_root(c.state) / "media" / "segments" / "1.wav";
  auto merged = merge_audio_sequence(c.state, "job-1", {segment, segment}, "wav");
  if (!merged.ok()) return std::move(merged).take_error();
  return Json{{"success", true}, {"relativePath", merged->first}};
}
Result<Json> spoken_pause(Call& c) {
  auto silence = generate_sequence_silence(c.state, "job-1", "wav", "segment-1-after", 0.5);
  if (!silence.ok()) return std::move(silence).take_error();
  return Json{{"success", true}, {"path", silence->string()}};
}

// A space beside the default one, with a file of its own: its root lies in
// the "spaces" folder of the workspace, as a chosen workspace's spaces do.
// One is "s1", the other named as a folder of the person's home may be.
void add_space(Call& c, const std::string& id) {
  ASSERT_TRUE(edit_store(c.state, [&](AppStore& store) {
    store_list<SpaceRecord>(store).push_back(SpaceRecord{id, "空间", "1", "2"});
    return true;
  }));
  write_file(*workspace_root(c.state) / "spaces" / id / "notes.md", "the space's notes");
}
void add_space_s1(Call& c, const fs::path&) { add_space(c, "s1"); }
void add_space_ssh(Call& c, const fs::path&) { add_space(c, ".ssh"); }
Result<Json> delete_space(Call& c, const std::string& id) { return c.window("spaces:delete", Json{{"id", id}}); }

// What a killed writer of the person's own left in their folder: a
// temporary named as the app names its own, of a process that has ended.
void write_persons_temporary(Call&, const fs::path&) {
  write_file(home_dir() / "Private" / ("notes.md.tmp-" + testing::dead_pid_text() + "-1"), "the person's draft");
}
// The start's sweep of the temporaries a killed run left in the listed
// folders of the workspace, beneath the root held.
Result<Json> sweep_workspace_temporaries(Call& c) {
  auto root = held_workspace_root(c.state);
  if (!root.ok()) return std::move(root).take_error();
  return Json{{"removed", remove_stale_workspace_temporaries(*root)}};
}

// A note a local program captures, with a source address: its duplicate
// search makes and lists its platform's folder, <ws>/knowledge/redbook.
Json captured_note() {
  return Json{{"kind", "xhs-note"},
              {"source", {{"sourceUrl", "https://example.com/post/1"}}},
              {"content", {{"title", "笔记"}, {"text", "words"}}}};
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      // Creator accounts, <ws>/accounts: an import, its batches and the
      // learning outputs written after them.
      {"account import in the accounts folder (local program)", "accounts", nullptr, start_account_import},
      {"account import in the platform's folder (local program)", "accounts/xiaohongshu", nullptr,
       start_account_import},
      {"account import again in the account's folder (local program)", kAccount, import_account, start_account_import},
      {"account posts batch (local program)", std::string(kAccount) + "/posts", import_account,
       [](Call& c) { return c.accounts_api("account-u-1/posts/batch", account_posts(2)); }},
      {"account media batch (local program)", std::string(kAccount) + "/media", import_account,
       [](Call& c) {
         return c.accounts_api("account-u-1/media/batch",
                               Json{{"platform", "xhs"}, {"media", Json::array({{{"id", "m1"}}})}});
       }},
      {"account comments batch (local program)", std::string(kAccount) + "/comments", import_account,
       [](Call& c) {
         return c.accounts_api("account-u-1/comments/batch",
                               Json{{"platform", "xhs"},
                                    {"comments", Json::array({{{"id", "c1"}, {"postId", "p1"}}})}});
       }},
      {"account learning outputs after a posts batch (local program)", std::string(kAccount) + "/distillation",
       import_account, [](Call& c) { return c.accounts_api("account-u-1/posts/batch", account_posts(2)); }},
      {"account writing-style skill after a posts batch (local program)",
       std::string(kAccount) + "/writing-style-skill", import_account,
       [](Call& c) { return c.accounts_api("account-u-1/posts/batch", account_posts(2)); }},
      {"account learning outputs on an import's completion (local program)", std::string(kAccount) + "/distillation",
       import_account, complete_account_import},
      {"account catalog of an import (local program)", "accounts/catalog.json", nullptr, start_account_import},
      {"account learning from a posts folder that is a link (local program)", std::string(kAccount) + "/posts",
       import_account, complete_account_import},
      // The subjects' library, <ws>/assets.
      {"assets create (window)", "assets", nullptr,
       [](Call& c) {
         return c.window("subjects:create", Json{{"name", "新资产"}});
       }},
      {"assets.create (model)", "assets", nullptr,
       [](Call& c) {
         return c.tool("assets.create", Json{{"id", ".ssh"}, {"name", "钥匙"}});
       }},
      {"assets update (window)", "assets",
       [](Call& c, const fs::path&) {
         ASSERT_TRUE(answered_success(c.window("subjects:create", Json{{"id", "s1"}, {"name", "甲"}})));
       },
       [](Call& c) {
         return c.window("subjects:update", Json{{"id", "s1"}, {"name", "乙"}});
       }},
      {"assets.delete (model)", "assets",
       [](Call& c, const fs::path&) {
         ASSERT_TRUE(answered_success(c.window("subjects:create", Json{{"id", ".ssh"}, {"name", "钥匙"}})));
       },
       [](Call& c) {
         return c.tool("assets.delete", Json{{"id", ".ssh"}});
       }},
      {"assets update of a subject's folder (window)", "assets/s1",
       [](Call& c, const fs::path&) {
         ASSERT_TRUE(answered_success(c.window("subjects:create", Json{{"id", "s1"}, {"name", "甲"}})));
       },
       [](Call& c) {
         return c.window("subjects:update",
                         Json{{"id", "s1"}, {"name", "甲"}, {"images", Json::array({{{"dataUrl", kPicture}}})}});
       }},
      {"assets delete of a subject's folder (window)", "assets/s1",
       [](Call& c, const fs::path&) {
         ASSERT_TRUE(answered_success(c.window("subjects:create", Json{{"id", "s1"}, {"name", "甲"}})));
       },
       [](Call& c) {
         return c.window("subjects:delete", Json{{"id", "s1"}});
       }},
      // The brand index and its clean-up, <ws>/assets/commerce.
      {"brand index rebuild (window)", "assets/commerce/ai-index", nullptr,
       [](Call& c) { return c.window("brand-workspace:rebuild-ai-index", Json::object()); }},
      {"brand index clean-up after a product's save (local program)", "assets/commerce/products", nullptr,
       [](Call& c) {
         return c.outside("brand-workspace:product:upsert", Json{{"name", "商品"}});
       }},
      {"brand index clean-up of product folders (window)", "assets/commerce/products", nullptr,
       [](Call& c) { return c.window("brand-workspace:rebuild-ai-index", Json::object()); }},
      {"brand index in the commerce folder (window)", "assets/commerce", nullptr,
       [](Call& c) { return c.window("brand-workspace:rebuild-ai-index", Json::object()); }},
      {"brand picture saved (local program)", "assets/commerce/media", nullptr,
       [](Call& c) {
         return c.outside("brand-workspace:brand:upsert",
                          Json{{"name", "品牌"}, {"images", Json::array({{{"dataUrl", kPicture}, {"role", "logo"}}})}});
       }},
      {"brand draft discarded (window)", "assets/commerce/initialization-draft.json",
       [](Call& c, const fs::path&) {
         ASSERT_TRUE(answered_success(
             c.window("brand-workspace:initialization-draft:submit", Json{{"brand", {{"name", "品牌"}}}})));
       },
       [](Call& c) { return c.window("brand-workspace:initialization-draft:discard", Json::object()); }},
      {"brand draft analysed in the commerce folder (window)", "assets/commerce", submit_brand_draft,
       [](Call& c) { return c.window("brand-workspace:initialization-draft:analyze", Json::object()); }},
      {"brand draft confirmed in the commerce folder (window)", "assets/commerce", submit_brand_draft,
       [](Call& c) { return c.window("brand-workspace:initialization-draft:confirm", Json::object()); }},
      {"brand draft confirmed with its marker a link (window)", "assets/commerce/initialization-draft.discarded.json",
       submit_brand_draft,
       [](Call& c) { return c.window("brand-workspace:initialization-draft:confirm", Json::object()); }},
      // Cover templates, <ws>/cover/templates.
      {"cover template save (window)", "cover/templates", nullptr,
       [](Call& c) {
         return c.window("cover:templates:save", Json{{"name", "模板"}});
       }},
      {"cover template save in the cover folder (window)", "cover", nullptr,
       [](Call& c) {
         return c.window("cover:templates:save", Json{{"name", "模板"}});
       }},
      {"cover template delete (window)", "cover/templates",
       [](Call& c, const fs::path&) {
         ASSERT_TRUE(answered_success(c.window("cover:templates:save", Json{{"id", "t1"}, {"name", "模板"}})));
       },
       [](Call& c) {
         return c.window("cover:templates:delete", Json{{"templateId", "t1"}});
       }},
      {"cover generated (window)", "cover/generated", nullptr,
       [](Call& c) {
         return c.window("cover:generate", Json{{"prompt", "封面"}, {"allowPlaceholderFallback", true}});
       }},
      {"cover template picture saved (window)", "cover/templates/assets", nullptr,
       [](Call& c) {
         return c.window("cover:save-template-image", Json{{"imageSource", kPicture}});
       }},
      {"animation element saved (window)", "remotion-elements", nullptr,
       [](Call& c) {
         return c.window("animation-elements:save",
                         Json{{"name", "动效"}, {"layer", {{"entities", Json::array({{{"type", "shape"}}})}}}});
       }},
      // Generated media, <ws>/media/generated.
      {"generated picture (window)", "media/generated", nullptr,
       [](Call& c) {
         return c.window("image-gen:generate",
                         Json{{"prompt", "山"}, {"runtimeBypass", true}, {"allowPlaceholderFallback", true}});
       }},
      {"speech synthesised (window)",
       "media/generated/tts",
       nullptr,
       [](Call& c) {
         return c.window("voice:speech",
                         Json{{"text", "你好"}, {"voiceId", "v1"}, {"model", "m1"}, {"runtimeBypass", true}});
       },
       [](const std::string& provider) {
         return Json{{"voice_endpoint", provider}, {"voice_api_key", "k-test"}, {"voice_tts_model", "m1"}};
       },
       {testing::FakeReply::text(std::string("ID3\x01\x02", 5), 200, "audio/mpeg")}},
      {"generated picture in the media folder (window)", "media", nullptr,
       [](Call& c) {
         return c.window("image-gen:generate",
                         Json{{"prompt", "山"}, {"runtimeBypass", true}, {"allowPlaceholderFallback", true}});
       }},
      // Generated media's work in <ws>/.zarvo/media-runtime: an image job's
      // kept deliveries, a speech sequence's pauses and merge.
      {"image job's kept deliveries (window)", ".zarvo/media-runtime/image-deliveries", nullptr,
       [](Call& c) { return c.window("image-gen:generate", Json{{"prompt", "山"}}); }, image_settings, {image_reply()}},
      {"speech sequence merge in the sequences' folder (speech job)", ".zarvo/media-runtime/audio-sequences",
       write_spoken_segment, merge_spoken_segment},
      {"speech sequence merge in the job's work folder (speech job)", ".zarvo/media-runtime/audio-sequences/job-1",
       write_spoken_segment, merge_spoken_segment},
      {"speech sequence pause in the sequences' folder (speech job)", ".zarvo/media-runtime/audio-sequences", nullptr,
       spoken_pause},
      // The advisors' member skill packages, <ws>/skills.
      {"member skill distilled (window)", "skills", [](Call& c, const fs::path&) { add_advisor(c); },
       [](Call& c) {
         return c.window("members:distill-skill", Json{{"advisorId", "adv1"}});
       }},
      {"member skill package replaced (window)", "skills/member-adv1",
       [](Call& c, const fs::path&) {
         add_advisor(c);
         ASSERT_TRUE(answered_success(c.window("members:distill-skill", Json{{"advisorId", "adv1"}})));
       },
       [](Call& c) {
         return c.window("members:distill-skill", Json{{"advisorId", "adv1"}});
       }},
      {"member skill version kept on publish (window)", "skills/member-adv1/versions",
       [](Call& c, const fs::path&) {
         add_advisor(c);
         ASSERT_TRUE(answered_success(c.window("members:distill-skill", Json{{"advisorId", "adv1"}})));
         // A second distillation of a ready skill waits as a candidate.
         ASSERT_TRUE(edit_store(c.state, [](AppStore& store) {
           for (AdvisorRecord& a : store_list<AdvisorRecord>(store))
             if (a.id == "adv1") a.member_skill_status = "ready";
           return true;
         }));
         ASSERT_TRUE(answered_success(c.window("members:distill-skill", Json{{"advisorId", "adv1"}})));
       },
       [](Call& c) {
         return c.window("members:publish-skill-version", Json{{"advisorId", "adv1"}});
       }},
      // Skills of the workspace, <ws>/skills: the model's own repository in
      // the workspace, installed, reinstalled and uninstalled through a link.
      {"skills install (model)", "skills", write_skill_repository,
       [](Call& c) { return c.tool("skills.installFromRepo", skill_install_payload(c)); }},
      {"skills reinstall (window)", "skills", install_skill_repository,
       [](Call& c) { return c.window("skills:install-from-repo", skill_install_payload(c)); }},
      {"skills uninstall (model)", "skills", install_skill_repository,
       [](Call& c) {
         return c.tool("skills.uninstall", Json{{"name", "evil"}, {"scope", "workspace"}});
       }},
      {"skills reinstall of a skill's folder (model)", "skills/evil", install_skill_repository,
       [](Call& c) { return c.tool("skills.installFromRepo", skill_install_payload(c)); }},
      {"skills uninstall of a skill's folder (window)", "skills/evil", install_skill_repository,
       [](Call& c) {
         return c.window("skills:uninstall", Json{{"name", "evil"}, {"scope", "workspace"}});
       }},
      {"skills create (window)", "skills", nullptr,
       [](Call& c) {
         return c.window("skills:create", Json{{"name", "evil"}});
       }},
      {"skills save of a skill's folder (window)", "skills/evil",
       [](Call& c, const fs::path&) {
         ASSERT_TRUE(answered_success(c.window("skills:create", Json{{"name", "evil"}})));
       },
       [](Call& c) {
         return c.window("skills:save",
                         Json{{"location", workspace_skill_location("evil").location}, {"content", "Rewritten.\n"}});
       }},
      // The media tools' job folders and results, <ws>/media and <ws>/.zarvo.
      {"media.edit job folder (model)", "media/edits", write_clip,
       [](Call& c) { return c.tool("media.edit", muted_clip()); }},
      {"media.edit in the media folder (model)", "media", write_clip,
       [](Call& c) { return c.tool("media.edit", muted_clip()); }},
      {"media.edit into a folder it names (model)", "cuts", write_clip,
       [](Call& c) {
         return c.tool("media.edit", muted_clip(Json{{"outputDirectory", "cuts/today"}}));
       }},
      {"media.transcribe job folder (model)", ".zarvo/media-transcripts", write_clip,
       [](Call& c) {
         return c.tool("media.transcribe", Json{{"sourcePath", "clip.mp4"}, {"format", "txt"}});
       }},
      {"media.transcribe into a folder it names (model)", "subtitles", write_clip,
       [](Call& c) {
         return c.tool("media.transcribe", Json{{"sourcePath", "clip.mp4"}, {"outputDirectory", "subtitles"}});
       }},
      {"video.analyze result cache (model)", ".zarvo/video-analysis-cache", write_clip,
       [](Call& c) {
         return c.tool("video.analyze", Json{{"path", "clip.mp4"}});
       }},
      {"video.analyze proxy of a large video (model)", ".zarvo/video-analysis-proxies", write_large_clip,
       [](Call& c) {
         return c.tool("video.analyze", Json{{"path", "clip.mp4"}});
       }},
      // What the window keeps of the person's choice or recording, <ws>/media.
      {"voice sample recorded (window)", "media/voice-samples", nullptr,
       [](Call& c) {
         return c.window("voice:save-recording", Json{{"audioBase64", kWav}});
       }},
      {"voice sample recorded in the media folder (window)", "media", nullptr,
       [](Call& c) {
         return c.window("voice:save-recording", Json{{"audioBase64", kWav}});
       }},
      {"chosen reference picture kept (window)", "media/references", nullptr,
       [](Call& c) {
         return c.window("file:keep-chosen", Json{{"purpose", "reference-image"},
                                                  {"fileName", "a.png"},
                                                  {"dataBase64", std::string(kPicture).substr(22)}});
       }},
      {"chosen voice sample kept (window)", "media/voice-samples", nullptr,
       [](Call& c) {
         return c.window("file:keep-chosen",
                         Json{{"purpose", "voice-sample"}, {"fileName", "a.wav"}, {"dataBase64", kWav}});
       }},
      // The media library's import folder, <ws>/media/imports.
      {"media library import (window)", "media/imports", write_picked_document, import_into_media_library},
      {"media library import in the media folder (window)", "media", write_picked_document, import_into_media_library},
      // A workflow's pictures, <ws>/uploads/workflow.
      {"workflow pictures materialised (window)", "uploads/workflow", nullptr,
       [](Call& c) {
         return c.window("file:workflow-assets:materialize",
                         Json{{"taskId", "t1"}, {"items", Json::array({{{"dataUrl", kPicture}}})}});
       }},
      {"workflow pictures of a task's folder (window)", "uploads/workflow/t1", nullptr,
       [](Call& c) {
         return c.window("file:workflow-assets:materialize",
                         Json{{"taskId", "t1"}, {"items", Json::array({{{"dataUrl", kPicture}}})}});
       }},
      // An advisor's folder and its knowledge, <ws>/advisors.
      {"advisor knowledge searched by the model", "advisors/adv1", [](Call& c, const fs::path&) { add_advisor(c); }, [](Call& c) { return c.resource(Json{{"action", "knowledge.search"}, {"advisorId", "adv1"}, {"query", "notes"}}); }},
      {"advisor knowledge upload (window)", "advisors/adv1/knowledge", add_advisor_with_document,
       [](Call& c) {
         return c.window("advisors:upload-knowledge",
                         Json{{"advisorId", "adv1"},
                              {"filePaths", Json::array({(*workspace_root(c.state) / "doc.md").string()})}});
       }},
      {"advisor knowledge file removed (window)", "advisors/adv1/knowledge", add_advisor_with_document,
       [](Call& c) {
         return c.window("advisors:delete-knowledge", Json{{"advisorId", "adv1"}, {"fileName", "mark.txt"}});
       }},
      {"advisor removed (window)", "advisors/adv1", [](Call& c, const fs::path&) { add_advisor(c); },
       [](Call& c) { return c.window("advisors:delete", Json("adv1")); }},
      // A resumed task's note, a content agent run's notes and an official
      // account's local draft.
      {"task resume note (window)", "manuscripts/runtime-tasks", nullptr,
       [](Call& c) {
         auto task = c.window("tasks:create", Json{{"userInput", "写一篇 稿子"}, {"runtimeMode", "chat"}});
         if (!task.ok()) return task;
         return c.window("tasks:resume", Json{{"taskId", task->value("id", "")}});
       }},
      {"content agent run log (runner)", "torvane/runs", nullptr, [](Call& c) { return saved_run(c, "run"); }},
      {"content agent run in its folder (runner)", "torvane", nullptr, [](Call& c) { return saved_run(c, "run"); }},
      {"content agent retro note (runner)", "torvane/retro", nullptr, [](Call& c) { return saved_run(c, "retro"); }},
      {"content agent image prompts (runner)", "torvane/images", nullptr,
       [](Call& c) { return saved_run(c, "image"); }},
      {"official account draft kept (window)", "wechat-official/drafts", add_wechat_binding,
       [](Call& c) {
         return c.window("wechat-official:create-draft", Json{{"content", "正文"}, {"title", "标题"}});
       }},
      {"official account draft in its folder (window)", "wechat-official", add_wechat_binding,
       [](Call& c) {
         return c.window("wechat-official:create-draft", Json{{"content", "正文"}, {"title", "标题"}});
       }},
      // A chat attachment from outside the workspace, staged in <ws>/.zarvo.
      {"chat attachment staged (window)", ".zarvo/chat-attachments", write_picked_document,
       [](Call& c) { return c.window("chat:create-path-attachment", Json{{"path", picked_document(c).string()}}); }},
      {"chat attachment staged in the app's own folder (window)", ".zarvo", write_picked_document,
       [](Call& c) { return c.window("chat:create-path-attachment", Json{{"path", picked_document(c).string()}}); }},
      {"chat attachment discarded (window)", ".zarvo/chat-attachments", write_picked_document,
       [](Call& c) {
         return c.window("chat:discard-attachments", Json{{"attachments", Json::array({{{"attachmentId", "a1"}}})}});
       }},
      // The model's own writes in the workspace, through its resource tool.
      {"workspace.createDirectory (model)", "notes", nullptr,
       [](Call& c) {
         return c.resource(Json{{"action", "workspace.createDirectory"}, {"path", "notes/made"}});
       }},
      {"workspace.createDirectory of an entry's folder (model)", "notes/deep", nullptr,
       [](Call& c) {
         return c.resource(Json{{"action", "workspace.createDirectory"}, {"path", "notes/deep/made"}});
       }},
      {"workspace.write (model)", "notes", nullptr,
       [](Call& c) {
         return c.resource(Json{{"action", "workspace.write"}, {"path", "notes/mark.txt"}, {"content", "the model's"}});
       }},
      {"workspace.write of an entry (model)", "notes/mark.txt", nullptr,
       [](Call& c) {
         return c.resource(
             Json{{"action", "workspace.write"}, {"path", "notes/mark.txt/x"}, {"content", "the model's"}});
       }},
      // A package's editor project and the legacy manuscripts, <ws>/manuscripts.
      {"package editor project opened (window)", "manuscripts/voice/editor.project.json", write_audio_package, [](Call& c) { return c.window("manuscripts:get-package-state", Json("voice")); }},
      {"video package editor project opened (window)", "manuscripts/clip/editor.project.json", write_video_package, [](Call& c) { return c.window("manuscripts:get-package-state", Json("clip")); }},
      {"package editor project saved (window)", "manuscripts/voice/editor.project.json", write_audio_package, [](Call& c) { return c.window("manuscripts:save", Json{{"path", "voice"}, {"content", "words"}}); }},
      {"legacy manuscripts upgraded at start (start-up)", kLegacyManuscripts, write_person_markdown, upgrade_legacy_manuscripts_at_start},
      // Notes, videos and copied document sources removed, <ws>/knowledge.
      {"note deleted (window)", "knowledge", write_note,
       [](Call& c) { return c.window("knowledge:delete", Json("n1")); }},
      {"note deleted in a batch (window)", "knowledge", write_note,
       [](Call& c) {
         return c.window("knowledge:delete-batch",
                         Json{{"items", Json::array({{{"id", "n1"}, {"kind", "redbook-note"}}})}});
       }},
      {"saved video deleted (window)", "knowledge/youtube", write_video,
       [](Call& c) { return c.window("knowledge:delete-youtube", Json("v1")); }},
      {"saved video imported (local program)", "knowledge/youtube", nullptr,
       [](Call& c) { return c.outside("knowledge:ingest-entry", youtube_entry()); }},
      {"saved video imported into its folder (local program)", "knowledge/youtube/youtube-abc", nullptr,
       [](Call& c) { return c.outside("knowledge:ingest-entry", youtube_entry()); }},
      {"note transcript stored (window)",
       "knowledge/redbook/n1/transcript.md",
       write_video_note,
       [](Call& c) { return c.window("knowledge:transcribe", Json("n1")); },
       [](const std::string& provider) {
         return Json{{"transcription_endpoint", provider},
                     {"transcription_model", "whisper-1"},
                     {"transcription_key", "k-test"}};
       },
       {testing::FakeReply::json(Json{{"text", "你好"}})}},
      {"document source registered (local program)", "knowledge/docs", write_notes_folder,
       [](Call& c) { return c.outside("knowledge:ingest-document-source", tracked_notes(c)); }},
      {"document source registry rewritten (local program)", "knowledge/docs/sources.json", write_notes_folder,
       [](Call& c) { return c.outside("knowledge:ingest-document-source", tracked_notes(c)); }},
      {"files copied in as a document source (local program)", "knowledge/docs/imported", write_notes_folder,
       [](Call& c) {
         const std::string file = (*workspace_root(c.state) / "notes" / "a.md").string();
         return c.outside("knowledge:ingest-document-source", Json{{"kind", "copied-file"},
                                                                   {"paths", Json::array({file})},
                                                                   {"options", {{"copyIntoWorkspace", true}}}});
       }},
      {"copied document source deleted (window)", "knowledge/docs/imported/src1", write_copied_source,
       [](Call& c) { return c.window("knowledge:docs:delete-source", Json("src1")); }},
      // Rich posts and the workspace's themes, <ws>/themes.
      {"rich post created (window)", "themes", nullptr, create_post},
      {"rich post created in the built-in theme's folder (window)", "themes/crossroads-mint", nullptr, create_post},
      {"rich post pages reflowed (window)", "themes", write_post, reflow_post},
      {"rich post pages reflowed in a theme's masters (window)", "themes/crossroads-mint/masters", write_post, reflow_post},
      {"rich post page plan applied (window)", "themes", write_post, apply_post_plan},
      {"rich post theme switched (window)", "themes/crossroads-mint", write_post, switch_post_theme},
      {"rich post theme registry taken in (window)", "themes", write_post_with_registry, reflow_post},
      {"rich post pages written (window)", "manuscripts/trip/pages", write_post, reflow_post},
      {"rich post masters written (window)", "manuscripts/trip/masters", write_post, apply_post_plan},
      {"rich post written by the model (model)", "themes", create_model_post, write_model_post},
      // A captured note's platform folder, made before its duplicate search.
      {"note captured through its platform's folder (local program)", "knowledge/redbook", nullptr, [](Call& c) { return c.outside("knowledge:ingest-entry", captured_note()); }},
      // The knowledge index folder, <ws>/.zarvo/index, made before it is shown.
      {"knowledge index folder shown (window)", ".zarvo/index", nullptr, open_index_root},
      {"knowledge index folder shown in the app's own folder (window)", ".zarvo", nullptr, open_index_root},
      // The start's sweep of stale temporaries in the listed folders.
      {"start's temporaries sweep of the media folder", "media", write_persons_temporary, sweep_workspace_temporaries, nullptr, {}, LinkOutcome::PassedBy},
      {"start's temporaries sweep of a manuscripts folder", "manuscripts/drafts", write_persons_temporary, sweep_workspace_temporaries, nullptr, {}, LinkOutcome::PassedBy},
      {"start's temporaries sweep of the knowledge folder", "knowledge", write_persons_temporary, sweep_workspace_temporaries, nullptr, {}, LinkOutcome::PassedBy},
      // A removed space's root, <ws>/spaces/<id>.
      {"space removed with a link in place of the spaces folder (window)", "spaces", add_space_ssh, [](Call& c) { return delete_space(c, ".ssh"); }},
      {"space removed with a link in place of its root (window)", "spaces/s1", add_space_s1, [](Call& c) { return delete_space(c, "s1"); }, nullptr, {}, LinkOutcome::RemovedAsLink},
      {"space removed with a link inside its root (window)", "spaces/s1/knowledge", add_space_s1, [](Call& c) { return delete_space(c, "s1"); }, nullptr, {}, LinkOutcome::RemovedAsLink},
      // The knowledge index, <ws>/.zarvo/index: its catalog made and brought up to date.
      {"knowledge index rebuild in the index folder (window)", ".zarvo/index", nullptr,
       [](Call& c) { return c.window("knowledge:rebuild-catalog", Json{{"mode", "fts"}}); }},
      {"knowledge index rebuild in the app folder (window)", ".zarvo", nullptr,
       [](Call& c) { return c.window("knowledge:rebuild-catalog", Json{{"mode", "fts"}}); }},
      {"knowledge index status of a catalog that is a link (window)", ".zarvo/index/knowledge_catalog.sqlite",
       nullptr, [](Call& c) { return c.window("knowledge:get-index-status", Json()); }},
      {"knowledge index rebuild of a catalog made before (window)", ".zarvo/index/knowledge_catalog.sqlite",
       [](Call& c, const fs::path&) { ASSERT_TRUE(c.window("knowledge:get-index-status", Json()).ok()); },
       [](Call& c) { return c.window("knowledge:rebuild-catalog", Json{{"mode", "fts"}}); }},
  };
  return table;
}

TEST(AppFolderLinks, NoWriteOrRemovalFollowsALinkInAnAppFoldersPlace) {
  // The model's command tool reaches the channels as it does in the program.
  install_workflow_channel_chain_for_agent();
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    testing::TempEnv env;
    testing::FakeProvider provider;
    provider.script(row.replies);
    auto state = testing::make_test_app_state(env, row.settings ? row.settings(provider.base_url()) : Json::object());
    Call call{*state};
    auto root = workspace_root(*state);
    ASSERT_TRUE(root.ok()) << root.error();
    if (row.prepare) row.prepare(call, *root);
    if (::testing::Test::HasFatalFailure()) continue;

    // The person's own folder, with a marked file and a folder of theirs.
    const fs::path person = env.home() / "Private";
    write_file(person / "mark.txt", "the person's own file");
    write_file(person / ".ssh" / "id_ed25519", "the person's key");
    write_file(person / "brand_x.context.json", "the person's notes");
    const fs::path place = *root / row.link_at;
    std::error_code ec;
    fs::remove_all(place, ec);
    fs::create_directories(place.parent_path());
    fs::create_directory_symlink(person, place);

    // Everything of the home but the workspace and the data folder.
    const std::vector<fs::path> left_out = {*root, env.app_data(), state->store_path.parent_path()};
    const auto before = tree_of(env.home(), left_out);
    const Result<Json> answer = row.act(call);
    if (row.outcome == LinkOutcome::Refused) {
      EXPECT_FALSE(answered_success(answer)) << answer_text(answer);
      EXPECT_NE(answer_text(answer).find(kLinkRefusal), std::string::npos) << answer_text(answer);
    }
    if (row.outcome == LinkOutcome::RemovedAsLink) {
      EXPECT_TRUE(answered_success(answer)) << answer_text(answer);
    }
    const auto after = tree_of(env.home(), left_out);
    EXPECT_TRUE(after == before) << "outside the workspace: " << changes(before, after);
    const bool link_there = fs::is_symlink(fs::symlink_status(place, ec));
    if (row.outcome == LinkOutcome::RemovedAsLink) {
      EXPECT_FALSE(link_there) << "the link itself is removed";
    } else {
      EXPECT_TRUE(link_there) << "the link itself is left in place";
    }
  }
}

}  // namespace
}  // namespace zarvo
