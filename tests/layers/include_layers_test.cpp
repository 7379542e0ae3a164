// The layer order of src/: a file may include headers of its own layer and of
// lower layers, never of a higher one, so the lower layers build and test
// without the higher. CONTRIBUTING.md explains the order; this check holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

enum class Layer { core, json, records, helpers, events, app_state, subsystem, commands, shell, entry };

constexpr std::array<std::string_view, 10> kLayerNames = {
    "core", "json", "records", "helpers", "events", "app_state", "subsystem", "commands", "shell", "entry"};

std::string_view layer_name(Layer layer) { return kLayerNames[static_cast<size_t>(layer)]; }

struct FolderLayer {
  std::string_view folder;
  Layer layer;
};

// Every folder of src/ (a file directly in src/ is the entry). A new folder
// gets its row here.
constexpr auto kFolderLayers = std::to_array<FolderLayer>({
    {"core", Layer::core},
    {"json", Layer::json},
    {"records", Layer::records},
    {"helpers", Layer::helpers},
    {"host_impl", Layer::helpers},
    {"events", Layer::events},
    {"app_state", Layer::app_state},
    {"accounts", Layer::subsystem},
    {"advisors", Layer::subsystem},
    {"agent", Layer::subsystem},
    {"agent_host", Layer::subsystem},
    {"ai_model_manager", Layer::subsystem},
    {"app_cli", Layer::subsystem},
    {"assistant_core", Layer::subsystem},
    {"chat", Layer::subsystem},
    {"cli_runtime", Layer::subsystem},
    {"collab", Layer::subsystem},
    {"diagnostics", Layer::subsystem},
    {"file_refs", Layer::subsystem},
    {"http_utils", Layer::subsystem},
    {"knowledge", Layer::subsystem},
    {"legacy_import", Layer::subsystem},
    {"llm_transport", Layer::subsystem},
    {"logging", Layer::subsystem},
    {"manuscripts", Layer::subsystem},
    {"mcp", Layer::subsystem},
    {"media", Layer::subsystem},
    {"memory", Layer::subsystem},
    {"official_support", Layer::subsystem},
    {"auth", Layer::subsystem},
    {"runtime", Layer::subsystem},
    {"scheduler", Layer::subsystem},
    {"session", Layer::subsystem},
    {"skills", Layer::subsystem},
    {"startup_migration", Layer::subsystem},
    {"subjects", Layer::subsystem},
    {"torvane", Layer::subsystem},
    {"tools", Layer::subsystem},
    {"wander", Layer::subsystem},
    {"workspace", Layer::subsystem},
    {"commands", Layer::commands},
    {"shell", Layer::shell},
    {"startup", Layer::entry},
    {"bin", Layer::entry},
});

// Includes that climb today, each to be removed by moving the code to its
// layer; the list only shrinks (a row whose include is gone fails below).
struct KnownClimb {
  std::string_view file;
  std::string_view include;
};
constexpr auto kKnownClimbs = std::to_array<KnownClimb>({
    // The state builds the chat and diagnostics runtime parts it holds; they
    // move below the state, or are handed in, when their owners fill them.
    {"app_state/app_state.cpp", "chat/chat_runtime_entries.h"},
    {"app_state/app_state.cpp", "diagnostics/diagnostics_metrics.h"},
    // The store keeps session rows in the session files and their index; the
    // file formats move below the state, or the session store is handed in,
    // with the lazy session load.
    {"app_state/app_state.cpp", "session/session_transcript_writing.h"},
    {"app_state/session_rows.h", "session/session_index.h"},
    {"app_state/session_store.cpp", "session/file_lock_table.h"},
    {"app_state/session_store.cpp", "session/session_files.h"},
    {"app_state/session_store.h", "session/session_index.h"},
    {"app_state/store_load.cpp", "session/session_files.h"},
    {"app_state/store_save.cpp", "session/session_files.h"},
    // Loading refreshes the built-in skills; start-up's setup hook takes the
    // refresh over.
    {"app_state/store_load.cpp", "skills/builtin_skills.h"},
});

std::optional<Layer> folder_layer(std::string_view folder) {
  for (const FolderLayer& row : kFolderLayers)
    if (row.folder == folder) return row.layer;
  return std::nullopt;
}

// A record kind's declaration ("…_record.h", "…_records.h") belongs to the
// record layer wherever it sits: the store below the subsystems holds every
// subsystem's record kinds.
bool is_record_declaration(std::string_view include) {
  for (std::string_view tail : {std::string_view("_record.h"), std::string_view("_records.h")})
    if (include.size() > tail.size() && include.substr(include.size() - tail.size()) == tail) return true;
  return false;
}

std::string_view first_folder(std::string_view path) {
  size_t slash = path.find('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Why `file` (relative to src/) may not include `include`; nothing when it may.
std::optional<std::string> climb_reason(std::string_view file, std::string_view include) {
  std::string_view from_folder = first_folder(file);
  std::optional<Layer> from = from_folder.empty() ? Layer::entry : folder_layer(from_folder);
  std::string_view to_folder = first_folder(include);
  // Same folder, or outside src/ (a library's own header).
  if (to_folder.empty() || to_folder == from_folder) return std::nullopt;
  std::optional<Layer> to = folder_layer(to_folder);
  if (!to || !from) return std::nullopt;
  if (is_record_declaration(include) && *from >= Layer::records) return std::nullopt;
  if (is_record_declaration(file) && !is_record_declaration(include) && *to > Layer::records)
    return "a record declaration includes layer " + std::string(layer_name(*to));
  if (*to <= *from) return std::nullopt;
  return "layer " + std::string(layer_name(*from)) + " includes layer " + std::string(layer_name(*to));
}

bool known_climb(std::string_view file, std::string_view include) {
  return std::any_of(kKnownClimbs.begin(), kKnownClimbs.end(),
                     [&](const KnownClimb& k) { return k.file == file && k.include == include; });
}

fs::path source_root() { return fs::path(ZARVO_SOURCE_DIR) / "src"; }

struct QuotedInclude {
  std::string file;  // relative to src/, with '/'
  std::string include;
};

// Every `#include "…"` line of every source and header under src/.
std::vector<QuotedInclude> quoted_includes() {
  std::vector<QuotedInclude> out;
  fs::path root = source_root();
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::string file = entry.path().lexically_relative(root).generic_string();
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::string_view rest(line);
      rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
      if (!rest.starts_with("#")) continue;
      rest.remove_prefix(1);
      rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
      if (!rest.starts_with("include")) continue;
      size_t open = rest.find('"');
      size_t close = open == std::string_view::npos ? open : rest.find('"', open + 1);
      if (close == std::string_view::npos) continue;
      out.push_back({file, std::string(rest.substr(open + 1, close - open - 1))});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const QuotedInclude& a, const QuotedInclude& b) { return a.file + a.include < b.file + b.include; });
  return out;
}

TEST(IncludeLayers, JudgesAnIncludeByTheLayersOfBothSides) {
  struct Case {
    std::string_view file, include;
    bool climbs;
  };
  const auto cases = std::to_array<Case>({
      {"helpers/text_basics.cpp", "core/result.h", false},
      {"helpers/text_basics.cpp", "helpers/text_basics.h", false},
      {"helpers/x.cpp", "app_state/app_state.h", true},
      {"helpers/x.h", "host_impl/asset_url.h", false},  // one layer
      {"app_state/app_store.h", "media/media_asset_records.h", false},
      {"app_state/app_state.cpp", "media/media_job_store.h", true},
      {"llm_transport/a.cpp", "official_support/official_session.h", false},
      {"auth/a.cpp", "commands/official/official_auth.h", true},
      {"http_utils/curl_json.cpp", "commands/ipc.h", true},
      {"media/media_runtime_status.h", "commands/system/product_video_diagnostics.h", true},
      {"commands/ipc.cpp", "shell/headless_shell.h", true},
      {"shell/window_commands.cpp", "commands/ipc.h", false},
      {"main.cpp", "shell/headless_shell.h", false},
      {"official_support/a.cpp", "startup/app_handle.h", true},
      {"records/record.h", "json/json_write.h", false},
      {"json/json_write.h", "records/record.h", true},
      {"core/result.h", "media/media_asset_records.h", true},  // records sit above core
      {"media/media_asset_records.h", "records/record.h", false},
      {"media/media_asset_records.h", "app_state/app_state.h", true},
      {"session/session_index.h", "chat/chat_records.h", false},
      {"commands/x.cpp", "nlohmann/json.hpp", false},  // not a folder of src/
  });
  for (const Case& c : cases)
    EXPECT_EQ(climb_reason(c.file, c.include).has_value(), c.climbs) << c.file << " includes " << c.include;
}

TEST(IncludeLayers, EveryFolderOfTheSourceTreeHasALayer) {
  for (const auto& entry : fs::directory_iterator(source_root())) {
    if (!entry.is_directory()) continue;
    std::string folder = entry.path().filename().string();
    EXPECT_TRUE(folder_layer(folder)) << "src/" << folder << " has no layer; give it a row in kFolderLayers";
  }
}

TEST(IncludeLayers, NoIncludeClimbs) {
  std::vector<QuotedInclude> includes = quoted_includes();
  ASSERT_GT(includes.size(), 100u) << "the scan found the source tree";
  for (const QuotedInclude& i : includes) {
    auto reason = climb_reason(i.file, i.include);
    if (reason && !known_climb(i.file, i.include))
      ADD_FAILURE() << "src/" << i.file << " includes \"" << i.include << "\": " << *reason;
  }
}

TEST(IncludeLayers, EveryKnownClimbStillClimbs) {
  std::vector<QuotedInclude> includes = quoted_includes();
  for (const KnownClimb& k : kKnownClimbs) {
    bool found = std::any_of(includes.begin(), includes.end(),
                             [&](const QuotedInclude& i) { return i.file == k.file && i.include == k.include; });
    EXPECT_TRUE(found) << "src/" << k.file << " no longer includes \"" << k.include
                       << "\": remove its row from kKnownClimbs";
    EXPECT_TRUE(climb_reason(k.file, k.include)) << k.file << " -> " << k.include << " does not climb";
  }
}

}  // namespace
}  // namespace zarvo
