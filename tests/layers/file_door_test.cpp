// A file the model or a caller outside the window names is read through the
// file that was judged, never opened again by a path a check answered. The
// checks answer no path (their types say so), the checks that once answered
// one are gone from src/, and the few functions that answer a judged real
// path are used only in their homes, each of which opens that path at once
// with no link followed and judges the opened file again. The knowledge
// index reads a source file the same way: its walk opens each file beneath
// the root folder it opened, and the hash and the parse get that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "document_parse/canonical_builder.h"
#include "file_refs/file_confinement.h"
#include "file_refs/opened_files.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

static_assert(std::is_same_v<decltype(check_confined_name(std::declval<AppState&>(), fs::path())), Status>,
              "the confinement check answers no path");
static_assert(std::is_same_v<decltype(check_outside_caller_name(std::declval<AppState&>(), fs::path())), Status>,
              "the outside caller's check answers no path");
static_assert(std::is_same_v<decltype(open_confined_file(std::declval<AppState&>(), fs::path())), Result<OpenedFile>>,
              "what reads a confined file gets the opened file");

static_assert(std::is_same_v<decltype(&build_canonical_document),
                             Result<std::optional<CanonicalDocument>> (*)(
                                 const std::string&, const fs::path&, const fs::path&, const OpenedFile&,
                                 const VisualIndexSettings&, const DocumentParserSettings&, PdfTextLayer*)>,
              "a source file is parsed from the file that was opened and judged");

// Checks that answered the checked path for the caller to open again.
constexpr std::string_view kGone[] = {"confine_file_path", "confine_outside_caller_path"};

struct Homes {
  std::string_view name;
  std::set<std::string> files;  // below src/
};

// Functions that answer a judged real path (or its folder), and the only
// files that may call them.
const std::vector<Homes>& path_answering_functions() {
  static const std::vector<Homes> homes = {
      {"open_real_path",
       {"file_refs/opened_files.h", "file_refs/opened_files.cpp", "file_refs/file_confinement.cpp",
        "media_providers/reference_media.cpp", "media_runtime/media_bytes_fetch.cpp",
        "tools/app_cli/video_analysis.cpp", "shell/local_file_scope.cpp"}},
      {"admit_local_media_file",
       {"tools/app_cli/media_file_admission.h", "tools/app_cli/media_file_admission.cpp",
        "tools/app_cli/video_analysis.cpp"}},
      {"outside_caller_folder_of",
       {"file_refs/file_confinement.h", "file_refs/file_confinement.cpp", "file_refs/opened_files.cpp"}},
  };
  return homes;
}

// The document parse, and the hash of a source file by its name: only the
// indexer's one file reaches the parse (with the opened file), and the
// indexer and the catalog hash what they opened.
const std::vector<Homes>& source_file_readers() {
  static const std::vector<Homes> homes = {
      {"build_canonical_document",
       {"document_parse/canonical_builder.h", "document_parse/canonical_builder.cpp",
        "knowledge_index/source_file_indexing.cpp"}},
      {"parse_document_by_type",
       {"document_parse/parse_dispatch.h", "document_parse/parse_dispatch.cpp",
        "document_parse/canonical_builder.cpp"}},
      {"remembered_file_fingerprint",
       {"knowledge_index/source_fingerprint.h", "knowledge_index/source_fingerprint.cpp"}},
      {"file_fingerprint", {"knowledge_index/source_fingerprint.h", "knowledge_index/source_fingerprint.cpp"}},
  };
  return homes;
}

bool identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether a line that is not a comment uses `name` as a call or declaration.
bool uses(std::string_view line, std::string_view name) {
  size_t first = line.find_first_not_of(" \t");
  if (first != std::string_view::npos && line.substr(first, 2) == "//") return false;
  for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    if (at > 0 && identifier_char(line[at - 1])) continue;
    size_t after = at + name.size();
    while (after < line.size() && line[after] == ' ') ++after;
    if (after < line.size() && line[after] == '(') return true;
  }
  return false;
}

// "file:line" and what `match` answers for every line of src/ outside
// `homes` where it answers something.
std::vector<std::string> lines_outside(const std::set<std::string>& homes,
                                       const std::function<std::string(std::string_view line)>& match) {
  const fs::path root = fs::path(ZARVO_SOURCE_DIR) / "src";
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    if (homes.count(relative)) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      if (std::string matched = match(line); !matched.empty())
        found.push_back(relative + ":" + std::to_string(number) + matched);
  }
  return found;
}

// "file:line" of every use of `name` in src/ outside `homes`.
std::vector<std::string> uses_outside(std::string_view name, const std::set<std::string>& homes) {
  return lines_outside(homes, [&](std::string_view line) { return uses(line, name) ? std::string(" ") : ""; });
}

TEST(FileDoor, RecognisesAUseAndNotAComment) {
  EXPECT_TRUE(uses("  auto x = open_real_path(real);", "open_real_path"));
  EXPECT_TRUE(uses("Result<int> open_real_path (const fs::path& real);", "open_real_path"));
  EXPECT_FALSE(uses("  // open_real_path(real) opens it", "open_real_path"));
  EXPECT_FALSE(uses("  my_open_real_path(real);", "open_real_path"));
  EXPECT_FALSE(uses("  open_real_path_x(real);", "open_real_path"));
}

TEST(FileDoor, NoCheckAnswersAPathToOpenAgain) {
  for (std::string_view name : kGone) EXPECT_EQ(uses_outside(name, {}), std::vector<std::string>()) << name;
}

TEST(FileDoor, FunctionsAnsweringAJudgedPathStayInTheirHomes) {
  for (const Homes& homes : path_answering_functions())
    EXPECT_EQ(uses_outside(homes.name, homes.files), std::vector<std::string>()) << homes.name;
}

// A manuscript a channel names is reached through `open_manuscript_place`
// (app_state/manuscript_place.h): its folder opened beneath the root with no
// link followed. The resolver that answers a path by name is used only where
// that path is never opened by the caller as a manuscript: the place itself,
// the manuscripts tool's early refusal, the roots the previews and virtual
// paths name. The package channels hand the package folder opened beneath
// its parent to the package writers.
TEST(FileDoor, ManuscriptsAreReachedThroughTheOpenedPlace) {
  const std::set<std::string> homes = {
      "app_state/workspace.h",          "app_state/workspace.cpp",
      "app_state/manuscript_place.cpp", "tools/app_cli/manuscripts_namespace.cpp",
      "file_refs/file_preview.cpp",     "file_refs/virtual_paths.cpp",
  };
  EXPECT_EQ(uses_outside("resolve_manuscript_path", homes), std::vector<std::string>());
  EXPECT_EQ(uses_outside("resolve_path_under_manuscripts_root",
                         {"helpers/manuscript_paths.h", "helpers/manuscript_paths.cpp", "app_state/workspace.cpp"}),
            std::vector<std::string>());
  // The tree channels and the save write nothing by a manuscript's name.
  const fs::path root = fs::path(ZARVO_SOURCE_DIR) / "src";
  for (const char* file : {"commands/manuscripts/tree/tree_channels.cpp", "commands/manuscripts/manuscript_save.cpp",
                           "tools/app_cli/manuscripts_namespace.cpp", "agent_host/editor_tool.cpp"}) {
    std::ifstream in(root / file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      for (std::string_view name : {"write_text_file", "write_file_atomic", "ensure_dir", "create_directories",
                                    "create_directory", "remove_all", "rename", "symlink_status", "read_file_text"})
        EXPECT_FALSE(uses(line, name)) << file << ":" << number << " " << name;
  }
}

// Whether a line that is not a comment names `name` as a whole identifier
// (a type, a call, a member), as "fs::directory_iterator it(folder)" does.
bool names(std::string_view line, std::string_view name) {
  size_t first = line.find_first_not_of(" \t");
  if (first != std::string_view::npos && line.substr(first, 2) == "//") return false;
  for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    if (at > 0 && (identifier_char(line[at - 1]) || line[at - 1] == '.')) continue;
    size_t after = at + name.size();
    if (after < line.size() && identifier_char(line[after])) continue;
    return true;
  }
  return false;
}

// The calls that walk, list or copy a folder or file by its name, or open a
// folder following the links on its way. The walk of a folder the model, a
// caller or a record of the workspace names starts from the folder opened
// once with no link followed (`open_caller_named_folder`, `open_named_folder`,
// `open_folder_beneath`, src/file_refs/opened_files.h and
// src/helpers/folder_beneath.h) and goes on beneath that descriptor
// (`folder_entries`, fdopendir); these calls stay in the homes below, each
// for its reason.
constexpr std::string_view kByNameWalks[] = {
    "directory_iterator", "recursive_directory_iterator", "opendir", "copy_file", "open_folder",
    "list_folder_names",  "list_folder_entries",
};

struct WalkHome {
  std::string_view file;  // below src/
  std::string_view why;
};

// Every file that walks, lists or copies by name, and why that is sound.
// "own": the app's own data folder, the program's resources, the system's
// folders (/proc, cgroups, devices) or a folder the app made and no path
// from outside names. "judged": opens the folder following links and judges
// the real path it opened (a seal, the workspace) before anything beneath
// is read through the descriptor. "records": a folder of the app's records
// in the workspace, listed for names that are then read as records through
// `read_json_file` (no link followed into a file elsewhere is more than a
// record that does not parse). "listing": names and kinds shown in a list,
// no content read. "door": what it lists is then read through a file door
// that judges the file opened (`open_confined_file`, `open_gated_file`).
const std::vector<WalkHome>& by_name_walk_homes() {
  static const std::vector<WalkHome> homes = {
      {"accounts/account_items.cpp", "records: an account's item files"},
      {"accounts/post_state_counts.cpp", "records: an account's post states, counted"},
      {"advisors/advisor_template_record.cpp", "own: the program's advisor templates"},
      {"advisors/member_skill_versions.cpp", "records: a member's skill versions"},
      {"app_state/session_files.cpp", "own: the data folder's session files"},
      {"app_state/session_store.cpp", "own: the data folder's session store"},
      {"app_state/workspace.cpp", "own: the spaces of the workspace base, the app's subjects folder"},
      {"bin/zarvo_runtime_probe/stored_bundles.cpp", "own: the probe's output folder"},
      {"cli_runtime/detector.cpp", "own: the system's program folders, for the command tools found"},
      {"cli_runtime/path_env.cpp", "own: nvm's node versions of the home, for PATH"},
      {"commands/advisors/advisor_knowledge_channels.cpp",
       "door: the files of a folder the person picked, then imported one by one through the import door"},
      {"commands/assistant_daemon/weixin_login.cpp", "own: the data folder's sign-in state"},
      {"commands/file_ops/file_channels.cpp", "door: copies the descriptor's own name of the file it opened"},
      {"document_parse/visual_document_parse.cpp", "own: the private folder the page renderer wrote"},
      {"file_refs/file_import.cpp", "own: counts the app's import folder"},
      {"file_refs/opened_files.cpp", "judged: the home of open_folder"},
      {"file_refs/opened_files.h", "judged: the home of open_folder"},
      {"helpers/child_keeper.cpp", "own: /proc"},
      {"helpers/folder_files.cpp", "records: the home of list_folder_entries"},
      {"helpers/folder_files.h", "records: the home of list_folder_entries"},
      {"helpers/process_tree.cpp", "own: /proc"},
      {"helpers/run_cgroup.cpp", "own: the program's cgroup leaves"},
      {"helpers/sandboxed_child.cpp", "own: the system folders a sandbox binds"},
      {"helpers/staging_paths.cpp", "own: stale staging folders the app made"},
      {"helpers/writable_code.cpp", "own: the command environments' code folders the grant finder walks"},
      {"http_utils/curl_command.cpp", "own: the app's stale curl work folders"},
      {"knowledge/knowledge_note_duplicates.cpp", "records: the knowledge notes' folders"},
      {"knowledge_index/block_search_index.cpp", "own: the index's block search folder"},
      {"knowledge_index/note_catalog.cpp", "judged: hashes beneath the note folder it opened"},
      {"knowledge_index/source_file_indexing.cpp",
       "judged: the index opens a source's root and judges its real path by the seal; every folder is listed "
       "and every file opened beneath it"},
      {"knowledge_index/source_watcher.cpp", "listing: the folders a watch is set on, no content read"},
      {"knowledge_index/visual_candidate_counts.cpp", "listing: image and PDF files counted"},
      {"legacy_import/legacy_db_connection.cpp", "own: copies a legacy database of the data folder"},
      {"logging/log_writer.cpp", "own: the data folder's log archives"},
      {"logging/report_store.cpp", "own: the data folder's diagnostic reports"},
      {"manuscripts/richpost_entries.cpp", "records: a rich post package's masters"},
      {"manuscripts/richpost_pages/richpost_plan_write.cpp", "own: stale pages of a package being written"},
      {"manuscripts/richpost_theme_files.cpp", "records: the rich post theme store"},
      {"manuscripts/richpost_theme_store.cpp", "records: the rich post theme store and its legacy folder"},
      {"mcp/mcp_code_copy.cpp", "own: the app's copies folder (the copy itself walks beneath descriptors)"},
      {"media/animation_elements.cpp", "own: the program's animation elements"},
      {"media_providers/image_generation_run.cpp", "own: a picture the provider's run wrote"},
      {"media_runtime/image_job_generation.cpp", "records: an image job's output folder"},
      {"plugins/plugin_folders.cpp", "own: the plugin home's cache"},
      {"plugins/plugin_package_files.cpp",
       "listing: the sub-folders searched for a plugin's manifest; the copy walks beneath the folder it opened"},
      {"session/session_bundles.cpp", "own: the data folder's session bundles"},
      {"session/workspace_tool_paths.cpp", "listing: the workspace tools' listings, confined to their root"},
      {"shell/render_choice.cpp", "own: the system's render devices"},
      {"shell/richpost_render_command.cpp", "judged: the package folder its check opened"},
      {"skills/builtin_skills.cpp", "own: the program's built-in skills"},
      {"skills/skill_files_fingerprint.cpp", "listing: a skill folder's file versions, digested"},
      {"skills/skill_host_save_rules.cpp", "records: an installed skill's rules"},
      {"skills/skill_list_view.cpp", "listing: the first entries of the skill folders"},
      {"startup_migration/legacy_manuscripts.cpp", "own: the legacy manuscripts of the data folder"},
      {"tools/app_cli/media_staging.cpp", "door: the staged media, each file read through its gate"},
      {"tools/app_cli/video_analysis.cpp", "door: a loose file name matched, then opened through its gate"},
      {"tools/workspace_search/workspace_files.cpp",
       "judged: each folder compared with what it was when judged, links leading out skipped"},
      {"torvane/run_artifacts.cpp", "records: torvane's runs"},
      {"wander/wander_bundle.cpp", "records: a material's content file"},
      {"workspace/advisor_folders.cpp", "records: the space's advisor folders"},
      {"workspace/chat_room_files.cpp", "records: the space's room files"},
      {"workspace/document_source_entries.cpp", "records: the document source registry's folder"},
      {"workspace/knowledge_authors.cpp", "records: the knowledge authors' folders"},
      {"workspace/knowledge_note_folders.cpp", "records: the knowledge notes' folders"},
      {"workspace/work_item_files.cpp", "records: the space's work items"},
      {"workspace/youtube_video_folders.cpp", "records: the saved videos' folders"},
  };
  return homes;
}

// "file:line name" of every by-name walk, list or copy in src/ outside its homes.
std::vector<std::string> by_name_walks_outside(const std::set<std::string>& homes) {
  return lines_outside(homes, [](std::string_view line) {
    for (std::string_view name : kByNameWalks)
      if (names(line, name)) return " " + std::string(name);
    return std::string();
  });
}

TEST(FileDoor, RecognisesANamedWalk) {
  EXPECT_TRUE(names("  fs::directory_iterator it(folder, ec);", "directory_iterator"));
  EXPECT_TRUE(names("  DIR* dir = ::opendir(path.c_str());", "opendir"));
  EXPECT_FALSE(names("  DIR* dir = ::fdopendir(fd);", "opendir"));
  EXPECT_FALSE(names("  fs::recursive_directory_iterator it(root);", "directory_iterator"));
  EXPECT_FALSE(names("  // a directory_iterator would follow the link", "directory_iterator"));
  EXPECT_FALSE(names("  auto opened = open_folder_beneath(fd, inner);", "open_folder"));
  EXPECT_FALSE(names("  entry.copy_file_name();", "copy_file"));
}

// Folders are walked, listed and copied by name only in their homes: a new
// walk of a named folder goes beneath the folder it opened and judged.
TEST(FileDoor, FoldersAreWalkedByNameOnlyInTheirHomes) {
  std::set<std::string> homes;
  const fs::path root = fs::path(ZARVO_SOURCE_DIR) / "src";
  for (const WalkHome& home : by_name_walk_homes()) {
    EXPECT_TRUE(fs::is_regular_file(root / home.file)) << home.file << " is listed but gone";
    EXPECT_FALSE(home.why.empty()) << home.file;
    homes.insert(std::string(home.file));
  }
  EXPECT_EQ(by_name_walks_outside(homes), std::vector<std::string>());
  // The copiers of a folder someone names read beneath the folder they opened.
  for (const char* file :
       {"skills/skill_package.cpp", "knowledge/document_sources.cpp", "tools/knowledge_search/knowledge_paths.cpp"})
    EXPECT_FALSE(homes.count(file)) << file;
}

TEST(FileDoor, TheIndexParsesAndHashesOnlyTheFileItOpened) {
  for (const Homes& homes : source_file_readers())
    EXPECT_EQ(uses_outside(homes.name, homes.files), std::vector<std::string>()) << homes.name;
}

}  // namespace
}  // namespace zarvo
