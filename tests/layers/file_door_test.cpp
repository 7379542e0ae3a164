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
        "tools/app_cli/video_analysis.cpp"}},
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

// "file:line" of every use of `name` in src/ outside `homes`.
std::vector<std::string> uses_outside(std::string_view name, const std::set<std::string>& homes) {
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
      if (uses(line, name)) found.push_back(relative + ":" + std::to_string(number));
  }
  return found;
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

TEST(FileDoor, TheIndexParsesAndHashesOnlyTheFileItOpened) {
  for (const Homes& homes : source_file_readers())
    EXPECT_EQ(uses_outside(homes.name, homes.files), std::vector<std::string>()) << homes.name;
}

}  // namespace
}  // namespace zarvo
