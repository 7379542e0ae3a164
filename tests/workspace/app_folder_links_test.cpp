// A link the agent's commands leave in place of one of the app's own folders
// of the workspace, or of an entry below it, leads the app's writes,
// replacements and removals nowhere: each channel that writes there is
// refused with the reason, and the person's folder the link points at is
// neither read into an answer nor created, changed or removed in.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "memory/memory_files.h"
#include "records/torvane_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr char kMarked[] = "the person's own words 7c1f";
constexpr char kLinkReason[] = "是一个链接";

// Every entry below `folder`, with a file's bytes, a link's target and "/"
// for a folder: what must stay as it was.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.lexically_relative(folder).string();
    if (fs::is_symlink(it->symlink_status())) out[name] = "-> " + fs::read_symlink(path).string();
    else if (it->is_directory()) out[name] = "/";
    else out[name] = read_file_text(path).value_or("<unreadable>");
  }
  return out;
}

// One row: where the link stands (relative to the workspace root), what the
// person's folder it leads to holds, and the channel called then.
struct LinkRow {
  const char* what;
  fs::path link_at;
  std::map<std::string, std::string> person_files;
  // The link leads to this entry of the person's folder (empty: the folder).
  std::string leads_to;
  std::string channel;
  Json payload;
  // What the store holds first (a project to export), when anything.
  std::function<void(AppState&)> prepare = {};
  // The refusal's words, when not the link's own.
  std::string reason = kLinkReason;
  // Where the link stands when that is not `link_at` of the workspace root.
  std::function<fs::path(AppState&)> where = {};
};

void PrintTo(const LinkRow& row, std::ostream* out) { *out << row.what << " / " << row.channel; }

struct LinkHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path root() { return *workspace_root(*state); }
  fs::path person() { return env.home() / "Private"; }
  fs::path planted_at;
  fs::path link_place(const LinkRow& row) {
    if (planted_at.empty()) planted_at = row.where ? row.where(*state) : root() / row.link_at;
    return planted_at;
  }

  // The person's folder planted, and a link to it (or to one of its
  // entries) put where the row says, whatever the app made there first.
  void plant(const LinkRow& row) {
    fs::create_directories(person());
    for (const auto& [name, text] : row.person_files) testing::write_file(person() / name, text);
    const fs::path at = link_place(row);
    fs::create_directories(at.parent_path());
    std::error_code ec;
    fs::remove_all(at, ec);
    fs::create_symlink(row.leads_to.empty() ? person() : person() / row.leads_to, at);
  }
};

std::vector<LinkRow> link_rows() {
  const std::map<std::string, std::string> profile_files{{"Agent.md", std::string("# Agent.md\n") + kMarked},
                                                         {"user.md", "  \n"},
                                                         {"mark.txt", kMarked}};
  std::vector<LinkRow> rows;
  // The content agent's profile: the folder itself a link, then one document.
  const std::vector<std::pair<std::string, Json>> profile_channels{
      {"torvane:profile:get-bundle", Json::object()},
      {"torvane:profile:update-doc", Json{{"docType", "agent"}, {"markdown", "new agent"}}},
      {"torvane:profile:onboarding-status", Json::object()},
      {"torvane:profile:onboarding-turn", Json{{"input", "你好"}}},
      {"torvane:profile:save-initialization-progress", Json{{"stepIndex", 2}, {"answers", Json::object()}}},
  };
  for (const auto& [channel, payload] : profile_channels) {
    rows.push_back({"the profile folder", "torvane/profile", profile_files, "", channel, payload});
    rows.push_back({"the torvane folder", "torvane", profile_files, "", channel, payload});
    rows.push_back({"a profile document", "torvane/profile/Agent.md", profile_files, "Agent.md", channel, payload});
  }
  // A content project's exports and the rough cut: the kind's folder, the
  // project's folder and one file of it.
  const auto with_project = [](AppState& state) {
    TorvaneProjectRecord project;
    project.id = "p1";
    project.goal = "写一篇笔记";
    project.updated_at = "1";
    ASSERT_TRUE(edit_store(state, [&](AppStore& store) {
      store_torvane_state(store).projects.push_back(project);
      return true;
    }));
  };
  const std::map<std::string, std::string> export_files{{"README.md", kMarked},
                                                        {"review-report.md", kMarked},
                                                        {"mark.txt", kMarked}};
  const Json project{{"projectId", "p1"}};
  const std::vector<std::tuple<std::string, std::string, std::string>> exports{
      {"torvane:review-report-export", "review-reports", "review-report.md"},
      {"torvane:publish-package-export", "publish-packages", "README.md"},
      {"torvane:xhs-package-export", "xhs-packages", "README.md"},
      {"torvane:media-plan-export", "media-plans", "README.md"},
      {"torvane:media-plan-render", "media-plans", "README.md"},
  };
  for (const auto& [channel, kind, file] : exports) {
    const fs::path folder = fs::path("torvane") / kind;
    rows.push_back({"the export kind's folder", folder, export_files, "", channel, project, with_project});
    rows.push_back({"the project's export folder", folder / "p1", export_files, "", channel, project, with_project});
    if (file == "README.md" && kind != "media-plans") continue;
    rows.push_back({"an exported file", folder / "p1" / file, export_files, file, channel, project, with_project});
  }
  rows.push_back(
      {"the torvane folder", "torvane", export_files, "", "torvane:review-report-export", project, with_project});

  // The manuscripts root, and a folder in it: listing it shows nothing of the
  // person's, and nothing is made, saved, moved or removed there.
  const std::map<std::string, std::string> manuscripts{{"note.md", kMarked}, {"drafts/old.md", kMarked}};
  const std::vector<std::pair<std::string, Json>> manuscript_channels{
      {"manuscripts:list", Json::object()},
      {"manuscripts:create-file", Json{{"parentPath", ""}, {"name", "h4-project.md"}, {"content", "x"}}},
      {"manuscripts:create-folder", Json{{"parentPath", ""}, {"name", "h4-project"}}},
      {"manuscripts:save", Json{{"path", "note.md"}, {"content", "changed"}}},
      {"manuscripts:delete", Json("note.md")},
      {"manuscripts:rename", Json{{"oldPath", "note.md"}, {"newName", "renamed.md"}}},
      {"manuscripts:move", Json{{"sourcePath", "note.md"}, {"targetDir", "drafts"}}},
  };
  for (const auto& [channel, payload] : manuscript_channels)
    rows.push_back({"the manuscripts root", "manuscripts", manuscripts, "", channel, payload});
  // A link below the root has long been refused as leading outside it.
  constexpr char kOutsideRoot[] = "Path is outside manuscripts root";
  rows.push_back({"a manuscripts folder",
                  "manuscripts/drafts",
                  manuscripts,
                  "drafts",
                  "manuscripts:create-file",
                  Json{{"parentPath", "drafts"}, {"name", "new.md"}, {"content", "x"}},
                  {},
                  kOutsideRoot});
  rows.push_back({"a manuscripts folder",
                  "manuscripts/drafts",
                  manuscripts,
                  "drafts",
                  "manuscripts:delete",
                  Json("drafts/old.md"),
                  {},
                  kOutsideRoot});

  // A package's own folders: a post's variants, a video's script folder.
  const auto with_packages = [](AppState& state) {
    const fs::path base = *workspace_manuscripts_dir(state);
    testing::write_file(base / "post" / "manifest.json",
                        R"({"packageKind":"post","title":"Post","entry":"content.md"})");
    testing::write_file(base / "post" / "content.md", "post text\n");
    testing::write_file(base / "video" / "manifest.json",
                        R"({"packageKind":"video","title":"Video","entry":"scripts/script.md"})");
  };
  rows.push_back({"a package's folder", "manuscripts/post/variants", manuscripts, "", "manuscripts:save-post-variant",
                  Json{{"filePath", "post"}, {"platform", "xhs"}, {"content", "v"}}, with_packages});
  rows.push_back({"a package's folder", "manuscripts/video/scripts", manuscripts, "",
                  "manuscripts:update-package-script", Json{{"filePath", "video"}, {"content", "script"}},
                  with_packages});

  // The manuscripts' layout file at the root.
  const std::map<std::string, std::string> layout{{"layout.json", std::string("{\"k\":\"") + kMarked + "\"}"}};
  rows.push_back(
      {"the layout file", "manuscript-layouts.json", layout, "layout.json", "manuscripts:save-layout", Json{{"a", 1}}});
  rows.push_back(
      {"the layout file", "manuscript-layouts.json", layout, "layout.json", "manuscripts:get-layout", Json::object()});

  // The media import folder: a picture handed in as data is written nowhere.
  const std::map<std::string, std::string> media{{"mark.txt", kMarked}};
  const Json picture{{"items", {{{"source", "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ"}}}}};
  for (const char* at : {"media", "media/imports", "media/imports/knowledge-api"})
    rows.push_back({"the media import folder", at, media, "", "knowledge:ingest-media-assets", picture});

  // Captured notes: the knowledge folder, a platform's folder, the authors'
  // folder and a note's folder; a local program's note with its picture.
  const std::map<std::string, std::string> knowledge{{"mark.txt", kMarked}};
  const Json note{{"kind", "xhs-note"},
                  {"source", {{"sourceUrl", "https://example.com/post/1"}}},
                  {"content", {{"title", "Escape"}, {"text", "words"}, {"author", "Ann"}, {"authorId", "ann"}}},
                  {"assets", {{"coverUrl", "data:image/png;base64,iVBORw0KGgo="}}}};
  for (const char* at : {"knowledge", "knowledge/redbook", "knowledge/authors", "knowledge/authors/ann"})
    rows.push_back({"the knowledge folder", at, knowledge, "", "knowledge:ingest-entry", note});
  rows.push_back({"the knowledge folder", "knowledge/redbook", knowledge, "", "knowledge:batch-ingest",
                  Json{{"entries", {note}}}});

  // The memory folder: a memory added, changed or removed writes nothing
  // through it, and its reads make nothing there.
  const std::map<std::string, std::string> memory{{"mark.txt", kMarked}, {"catalog.json", kMarked}};
  const std::vector<std::pair<std::string, Json>> memory_channels{
      {"memory:add", Json{{"content", "喜欢手冲咖啡"}, {"type", "preference"}}},
      {"memory:maintenance-status", Json::object()},
      {"memory:rebuild-index", Json::object()},
  };
  for (const auto& [channel, payload] : memory_channels)
    rows.push_back({"the memory folder", "memory", memory, "", channel, payload, {}, kLinkReason, [](AppState& state) {
                      return *memory_dir(state);
                    }});
  // A file of the folder: the catalog a change writes, the status file the
  // maintenance status reads.
  rows.push_back({"a memory file",
                  "memory/catalog.json",
                  memory,
                  "catalog.json",
                  "memory:add",
                  Json{{"content", "喜欢手冲咖啡"}, {"type", "preference"}},
                  {},
                  kLinkReason,
                  [](AppState& state) { return *memory_dir(state) / "catalog.json"; }});
  rows.push_back({"a memory file",
                  "memory/maintenance-status.json",
                  memory,
                  "mark.txt",
                  "memory:maintenance-status",
                  Json::object(),
                  {},
                  kLinkReason,
                  [](AppState& state) { return *memory_dir(state) / "maintenance-status.json"; }});
  // The memory index a rebuild writes: a link in its place, to the person's
  // folder or to a file of theirs, is refused and left, never moved aside.
  for (const char* leads_to : {"", "mark.txt"})
    rows.push_back({"the memory index",
                    "memory/index.sqlite",
                    memory,
                    leads_to,
                    "memory:rebuild-index",
                    Json::object(),
                    {},
                    kLinkReason,
                    [](AppState& state) { return *memory_dir(state) / "index.sqlite"; }});
  return rows;
}

class AppFolderLinks : public ::testing::TestWithParam<LinkRow> {};

TEST_P(AppFolderLinks, EveryWriterThereIsRefusedAndThePersonsFolderStaysAsItWas) {
  const LinkRow& row = GetParam();
  SCOPED_TRACE(std::string(row.what) + " / " + row.channel);
  LinkHome home;
  if (row.prepare) row.prepare(*home.state);
  home.plant(row);
  const auto before = tree_of(home.person());
  for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside, ChannelCaller::Window}) {
    Result<Json> answered = dispatch_ipc_channel(*home.state, row.channel, row.payload, caller);
    ASSERT_FALSE(answered.ok() && (!answered->is_object() || answered->value("success", true))) << answered->dump();
    // Another caller may be refused the channel itself; the window's call
    // reaches the folder and hears why.
    if (caller == ChannelCaller::Window) {
      ASSERT_FALSE(answered.ok());
      EXPECT_NE(answered.error().find(row.reason), std::string::npos) << answered.error();
    }
    if (!answered.ok()) {
      EXPECT_EQ(answered.error().find(kMarked), std::string::npos);
    }
    EXPECT_EQ(tree_of(home.person()), before);
    EXPECT_TRUE(fs::is_symlink(home.link_place(row)));
  }
}

std::string row_name(const ::testing::TestParamInfo<LinkRow>& info) {
  std::string name = std::to_string(info.index) + "_" + info.param.what + "_" + info.param.channel;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, AppFolderLinks, ::testing::ValuesIn(link_rows()), row_name);

}  // namespace
}  // namespace zarvo
