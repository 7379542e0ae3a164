// The layer order of src/: a file may include headers of its own layer and of
// lower layers, never of a higher one, so the lower layers build and test
// without the higher; inside the subsystem layer the same holds for its tiers,
// and no folder reaches itself again through the folders it includes.
// CONTRIBUTING.md explains the order; this check holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

enum class Layer { core, json, records, helpers, events, app_state, subsystem, commands, shell, entry };

constexpr std::array<std::string_view, 10> kLayerNames = {"core",      "json",      "records",  "helpers", "events",
                                                          "app_state", "subsystem", "commands", "shell",   "entry"};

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
    {"events", Layer::events},
    {"app_state", Layer::app_state},
    {"accounts", Layer::subsystem},
    {"advisors", Layer::subsystem},
    {"agent", Layer::subsystem},
    {"agent_host", Layer::subsystem},
    {"ai_model_manager", Layer::subsystem},
    {"assistant_core", Layer::subsystem},
    {"chat", Layer::subsystem},
    {"cli_runtime", Layer::subsystem},
    {"collab", Layer::subsystem},
    {"commerce", Layer::subsystem},
    {"diagnostics", Layer::subsystem},
    {"document_parse", Layer::subsystem},
    {"file_refs", Layer::subsystem},
    {"http_utils", Layer::subsystem},
    {"knowledge", Layer::subsystem},
    {"knowledge_index", Layer::subsystem},
    {"legacy_import", Layer::subsystem},
    {"llm_transport", Layer::subsystem},
    {"logging", Layer::subsystem},
    {"manuscripts", Layer::subsystem},
    {"mcp", Layer::subsystem},
    {"media", Layer::subsystem},
    {"media_providers", Layer::subsystem},
    {"media_runtime", Layer::subsystem},
    {"voice", Layer::subsystem},
    {"memory", Layer::subsystem},
    {"official_support", Layer::subsystem},
    {"profile_learning", Layer::subsystem},
    {"auth", Layer::subsystem},
    {"agent_runs", Layer::subsystem},
    {"scheduler", Layer::subsystem},
    {"session", Layer::subsystem},
    {"skills", Layer::subsystem},
    {"plugins", Layer::subsystem},
    {"startup_migration", Layer::subsystem},
    {"subjects", Layer::subsystem},
    {"subagents", Layer::subsystem},
    {"torvane", Layer::subsystem},
    {"tools", Layer::subsystem},
    {"wander", Layer::subsystem},
    {"workspace", Layer::subsystem},
    {"commands", Layer::commands},
    {"shell", Layer::shell},
    {"startup", Layer::entry},
    {"bin", Layer::entry},
});

// The tiers of the subsystem layer, from the bottom, following the data flow:
// a tier uses the tiers below it and is handed what it needs from above.
enum class Tier { logging, http, official, models, transport, stores, agent, features };

constexpr std::array<std::string_view, 8> kTierNames = {"logging",   "http",   "official", "models",
                                                        "transport", "stores", "agent",    "features"};

std::string_view tier_name(Tier tier) { return kTierNames[static_cast<size_t>(tier)]; }

struct FolderTier {
  std::string_view folder;
  Tier tier;
};

// Every folder of the subsystem layer, and the folders the coming subsystems
// will use (a row may name a folder that does not exist yet).
constexpr auto kFolderTiers = std::to_array<FolderTier>({
    // logging and redaction
    {"logging", Tier::logging},
    // HTTP and local files
    {"http_utils", Tier::http},
    {"file_refs", Tier::http},
    // the official client and the sign-in
    {"official_support", Tier::official},
    {"auth", Tier::official},
    // model configuration and routes
    {"ai_model_manager", Tier::models},
    // model transport
    {"llm_transport", Tier::transport},
    // stores and domain records: the rows of kStoresFolders below
    // the agent: tools, the tool executor, the turn loops
    {"tools", Tier::agent},
    {"cli_runtime", Tier::agent},
    {"agent", Tier::agent},
    {"agent_host", Tier::agent},
    // features
    {"chat", Tier::features},
    {"assistant_core", Tier::features},
    {"startup_migration", Tier::features},
    {"legacy_import", Tier::features},
    {"diagnostics", Tier::features},
    {"subagents", Tier::features},
});

// The stores tier, from the bottom: each folder with the folders of the tier
// it may include (the arrows inside the tier). A row names only rows above
// it, so the tier holds no circle, and an include inside the tier that its
// row does not list fails below: a new arrow is decided here, in this order,
// which CONTRIBUTING.md's table follows.
struct StoresFolder {
  std::string_view folder;
  std::string_view may_include;  // folders of the tier, by spaces
};
constexpr auto kStoresFolders = std::to_array<StoresFolder>({
    {"memory", ""},
    {"agent_runs", ""},
    {"skills", ""},
    {"mcp", ""},
    {"document_parse", ""},
    {"manuscripts", ""},
    {"wander", ""},
    {"session", "agent_runs memory"},
    {"scheduler", "memory"},
    {"collab", "agent_runs"},
    {"torvane", "scheduler session skills"},
    {"workspace", "memory scheduler torvane"},
    {"knowledge_index", "document_parse memory workspace"},
    {"media", "workspace"},
    {"subjects", "workspace"},
    {"advisors", "skills workspace"},
    {"plugins", "document_parse knowledge_index"},
    {"media_providers", "media"},
    {"commerce", "media"},
    {"knowledge", "commerce knowledge_index media media_providers subjects workspace"},
    {"voice", "media media_providers subjects"},
    {"profile_learning", "knowledge workspace"},
    {"media_runtime", "agent_runs media media_providers session subjects voice"},
    {"accounts", "memory profile_learning"},
});

// Includes that climb today, each to be removed by moving the code to its
// layer or tier; the list only shrinks (a row whose include is gone fails below).
struct KnownClimb {
  std::string_view file;
  std::string_view include;
};
constexpr std::array<KnownClimb, 0> kKnownClimbs{};

std::optional<Layer> folder_layer(std::string_view folder) {
  for (const FolderLayer& row : kFolderLayers)
    if (row.folder == folder) return row.layer;
  return std::nullopt;
}

const StoresFolder* stores_row(std::string_view folder) {
  for (const StoresFolder& row : kStoresFolders)
    if (row.folder == folder) return &row;
  return nullptr;
}

std::optional<Tier> folder_tier(std::string_view folder) {
  for (const FolderTier& row : kFolderTiers)
    if (row.folder == folder) return row.tier;
  if (stores_row(folder)) return Tier::stores;
  return std::nullopt;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t end = std::min(text.find(' '), text.size());
    if (end > 0) out.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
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
  if (*to < *from) return std::nullopt;
  if (*to > *from) return "layer " + std::string(layer_name(*from)) + " includes layer " + std::string(layer_name(*to));
  if (*from != Layer::subsystem) return std::nullopt;
  std::optional<Tier> from_tier = folder_tier(from_folder);
  std::optional<Tier> to_tier = folder_tier(to_folder);
  if (!from_tier || !to_tier || *to_tier <= *from_tier) return std::nullopt;
  return "tier " + std::string(tier_name(*from_tier)) + " includes tier " + std::string(tier_name(*to_tier));
}

// Why `file` may not include `include` inside the stores tier (an arrow its
// folder's row does not list); nothing when it may, or when the include
// leaves the tier (climb_reason judges those).
std::optional<std::string> undeclared_stores_arrow(std::string_view file, std::string_view include) {
  std::string_view from_folder = first_folder(file);
  std::string_view to_folder = first_folder(include);
  const StoresFolder* from = stores_row(from_folder);
  if (!from || from_folder == to_folder || !stores_row(to_folder)) return std::nullopt;
  std::vector<std::string_view> allowed = words(from->may_include);
  if (std::find(allowed.begin(), allowed.end(), to_folder) != allowed.end()) return std::nullopt;
  std::string may =
      from->may_include.empty() ? std::string("no other folder") : "only \"" + std::string(from->may_include) + "\"";
  return "the stores folder " + std::string(from_folder) + " may include " + may +
         " of its tier (its row in kStoresFolders)";
}

template <size_t N>
bool listed(const std::array<KnownClimb, N>& rows, std::string_view file, std::string_view include) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const KnownClimb& k) { return k.file == file && k.include == include; });
}

bool known_climb(std::string_view file, std::string_view include) { return listed(kKnownClimbs, file, include); }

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


// The folder graph of src/: an edge from one folder to another for each
// include between them, record declarations like any other. Files directly in src/
// and headers outside src/ are not folders of the graph.
using FolderGraph = std::map<std::string, std::set<std::string>>;

FolderGraph folder_graph(const std::vector<QuotedInclude>& includes,
                         const std::function<bool(const QuotedInclude&)>& skip = nullptr) {
  FolderGraph graph;
  for (const QuotedInclude& i : includes) {
    std::string from(first_folder(i.file));
    std::string to(first_folder(i.include));
    if (from.empty() || to.empty() || from == to || !folder_layer(to)) continue;
    if (skip && skip(i)) continue;
    graph[from].insert(to);
    graph[to];
  }
  return graph;
}

// The strongly connected components of more than one folder (Tarjan's
// algorithm): each is a cycle, every folder of it reaching every other.
std::vector<std::vector<std::string>> folder_cycles(const FolderGraph& graph) {
  std::map<std::string, size_t> index, low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  std::vector<std::vector<std::string>> cycles;
  size_t next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    for (const std::string& w : graph.at(v)) {
      if (!index.count(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack.count(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> component;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      component.push_back(w);
    } while (w != v);
    if (component.size() > 1) {
      std::sort(component.begin(), component.end());
      cycles.push_back(component);
    }
  };
  for (const auto& [folder, targets] : graph)
    if (!index.count(folder)) visit(folder);
  std::sort(cycles.begin(), cycles.end());
  return cycles;
}

std::string cycle_text(const std::vector<std::string>& cycle) {
  std::string text = std::to_string(cycle.size()) + " folders:";
  for (const std::string& folder : cycle) text += " " + folder;
  return text;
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
      {"main.cpp", "startup/app_handle.h", false},  // one layer
      {"app_state/app_store.h", "records/media_asset_records.h", false},
      {"app_state/app_store.h", "media/media_asset_records.h", true},  // a record kind judged by its folder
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
      {"core/result.h", "records/media_asset_records.h", true},  // records sit above core
      {"records/media_asset_records.h", "records/record.h", false},
      {"records/media_asset_records.h", "app_state/app_state.h", true},
      {"records/media_asset_records.h", "helpers/text_basics.h", true},
      {"session/session_index.h", "records/chat_records.h", false},
      {"session/session_index.h", "chat/chat_records.h", true},
      {"helpers/manuscript_tree.h", "manuscripts/file_node_record.h", true},
      {"commands/x.cpp", "nlohmann/json.hpp", false},  // not a folder of src/
      // Tiers of the subsystem layer.
      {"chat/x.cpp", "session/session_index.h", false},
      {"session/x.cpp", "chat/chat_sessions.h", true},
      {"session/x.cpp", "memory/x.h", false},  // one tier
      {"http_utils/x.cpp", "logging/host_log.h", false},
      {"logging/x.cpp", "http_utils/curl_easy.h", true},
      {"llm_transport/x.cpp", "agent/turn_loop_entry.h", true},
      {"knowledge/x.cpp", "chat/x.h", true},
      {"agent/x.cpp", "knowledge/x.h", false},
      {"logging/x.h", "chat/chat_records.h", true},  // a record declaration like any other
      {"logging/x.h", "records/chat_records.h", false},
      {"commands/x.cpp", "chat/x.h", false},  // above the subsystems
  });
  for (const Case& c : cases)
    EXPECT_EQ(climb_reason(c.file, c.include).has_value(), c.climbs) << c.file << " includes " << c.include;
}

TEST(IncludeLayers, JudgesAnArrowInsideTheStoresTierByItsRow) {
  struct Case {
    std::string_view file, include;
    bool undeclared;
  };
  const auto cases = std::to_array<Case>({
      {"session/x.cpp", "memory/y.h", false},
      {"memory/x.cpp", "session/y.h", true},  // the other way
      {"voice/x.cpp", "media/y.h", false},
      {"voice/x.cpp", "knowledge/y.h", true},
      {"collab/x.cpp", "agent_runs/y.h", false},
      {"agent_runs/x.cpp", "collab/y.h", true},
      {"accounts/x.cpp", "workspace/y.h", true},  // reached through a row, not listed in its own
      {"session/x.cpp", "session/y.h", false},
      {"session/x.cpp", "http_utils/y.h", false},  // a lower tier
      {"session/x.cpp", "tools/y.h", false},       // a climb, judged as one
      {"chat/x.cpp", "session/y.h", false},        // from a higher tier
      {"commands/x.cpp", "session/y.h", false},
      {"session/x.cpp", "nlohmann/json.hpp", false},
  });
  for (const Case& c : cases)
    EXPECT_EQ(undeclared_stores_arrow(c.file, c.include).has_value(), c.undeclared)
        << c.file << " includes " << c.include;
}

TEST(IncludeLayers, AStoresRowNamesOnlyTheRowsAboveIt) {
  for (size_t i = 0; i < kStoresFolders.size(); ++i) {
    const StoresFolder& row = kStoresFolders[i];
    EXPECT_EQ(stores_row(row.folder), &row) << row.folder << " has two rows";
    EXPECT_EQ(folder_layer(row.folder), Layer::subsystem) << row.folder << " is not a folder of the subsystem layer";
    for (std::string_view name : words(row.may_include)) {
      const StoresFolder* target = stores_row(name);
      EXPECT_TRUE(target && target < &row) << row.folder << " may include " << name << ", which is not a row above it";
    }
  }
}

TEST(IncludeLayers, EveryFolderOfTheSourceTreeHasALayer) {
  for (const auto& entry : fs::directory_iterator(source_root())) {
    if (!entry.is_directory()) continue;
    std::string folder = entry.path().filename().string();
    EXPECT_TRUE(folder_layer(folder)) << "src/" << folder << " has no layer; give it a row in kFolderLayers";
  }
}

TEST(IncludeLayers, EverySubsystemFolderHasATier) {
  for (const FolderLayer& row : kFolderLayers)
    if (row.layer == Layer::subsystem) {
      EXPECT_TRUE(folder_tier(row.folder)) << "src/" << row.folder << " has no tier; give it a row in kFolderTiers";
    }
  for (const FolderTier& row : kFolderTiers)
    EXPECT_EQ(folder_layer(row.folder).value_or(Layer::subsystem), Layer::subsystem)
        << row.folder << " has a tier but is not in the subsystem layer";
}

TEST(IncludeLayers, FindsTheCyclesOfAFolderGraph) {
  const std::vector<QuotedInclude> includes = {
      {"http_utils/a.cpp", "logging/b.h"}, {"logging/b.cpp", "http_utils/a.h"},  // a cycle of two
      {"chat/c.cpp", "session/d.h"},       {"session/d.cpp", "agent/e.h"},
      {"agent/e.cpp", "chat/c.h"},                                                   // a cycle of three
      {"tools/f.cpp", "chat/c.h"},         {"memory/g.cpp", "records/h_records.h"},  // no cycle
      {"session/d.cpp", "memory/g.h"},     {"skills/x.cpp", "nlohmann/json.hpp"},
  };
  auto cycles = folder_cycles(folder_graph(includes));
  ASSERT_EQ(cycles.size(), 2u);
  EXPECT_EQ(cycles[0], (std::vector<std::string>{"agent", "chat", "session"}));
  EXPECT_EQ(cycles[1], (std::vector<std::string>{"http_utils", "logging"}));
  auto cut = folder_cycles(folder_graph(includes, [](const QuotedInclude& i) { return i.file == "agent/e.cpp"; }));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0], (std::vector<std::string>{"http_utils", "logging"}));
  // A record declaration left in a subsystem folder is an edge like any other.
  std::vector<QuotedInclude> with_record = includes;
  with_record.push_back({"memory/g.cpp", "session/h_records.h"});
  auto joined = folder_cycles(folder_graph(with_record));
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0], (std::vector<std::string>{"agent", "chat", "memory", "session"}));
}

// The figure of the folder graph's cycles, known climbs included, printed for
// the record; the test below holds that only known climbs close them.
TEST(IncludeLayers, ReportsTheFolderCycles) {
  auto cycles = folder_cycles(folder_graph(quoted_includes()));
  std::string report = "folder cycles under src/: " + std::to_string(cycles.size());
  for (const auto& cycle : cycles) report += "\n  " + cycle_text(cycle);
  std::cout << report << std::endl;
  RecordProperty("folder_cycles", static_cast<int>(cycles.size()));
}

TEST(IncludeLayers, NoFolderCycleBesidesTheKnownClimbs) {
  auto graph = folder_graph(quoted_includes(), [](const QuotedInclude& i) { return known_climb(i.file, i.include); });
  for (const auto& cycle : folder_cycles(graph))
    ADD_FAILURE() << "a folder cycle of " << cycle_text(cycle)
                  << "; one of its includes belongs to a lower folder, or is handed in";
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

TEST(IncludeLayers, NoUndeclaredArrowInsideTheStoresTier) {
  for (const QuotedInclude& i : quoted_includes())
    if (auto reason = undeclared_stores_arrow(i.file, i.include))
      ADD_FAILURE() << "src/" << i.file << " includes \"" << i.include << "\": " << *reason;
}

// The runtime probe shares no code with the program: its files include only
// each other (and the libraries' and the system's headers).
TEST(IncludeLayers, TheRuntimeProbeIncludesOnlyItsOwnFolder) {
  const std::string_view probe_folder = "bin/zarvo_runtime_probe/";
  size_t seen = 0;
  for (const QuotedInclude& i : quoted_includes()) {
    if (!i.file.starts_with(probe_folder)) continue;
    ++seen;
    EXPECT_TRUE(i.include.starts_with(probe_folder)) << "src/" << i.file << " includes \"" << i.include << "\"";
  }
  EXPECT_GT(seen, 10u) << "the scan found the probe's files";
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
