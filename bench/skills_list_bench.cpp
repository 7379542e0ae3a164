// "skills:list" at real size: 1,000 skill folders in the user's skill root,
// listed through the channel (catalog reload, folder fingerprint, list)
// against merely reading the same 1,000 "SKILL.md" files in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"

namespace {

using namespace zarvo;
namespace fs = std::filesystem;

constexpr int kSkills = 1000;

struct SkillHome {
  SkillHome() {
    std::string pattern = (fs::temp_directory_path() / "zarvo-skills-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    for (int i = 0; i < kSkills; ++i) {
      const fs::path folder = root / "home" / ".agents" / "skills" / ("skill-" + std::to_string(i));
      fs::create_directories(folder / "references");
      std::ofstream(folder / "SKILL.md") << "---\nname: skill-" << i << "\ndescription: Skill number " << i
                                         << "\nactivationScope: session\nallowedTools: [Read, Write]\n---\n# Skill "
                                         << i << "\n\nInstructions of an ordinary length for this skill.\n";
      std::ofstream(folder / "references" / "notes.md") << "notes";
      files.push_back(folder / "SKILL.md");
    }
    state = make_app_state(root / "zarvo-state.json", std::make_unique<AppStore>(), root / "workspace");
    (void)dispatch_ipc_channel(*state, "skills:list", nullptr);  // the first listing stores the catalog
  }
  ~SkillHome() {
    state.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::vector<fs::path> files;
  std::unique_ptr<AppState> state;
};

SkillHome& home() {
  static SkillHome once;
  return once;
}

void BM_SkillsList(benchmark::State& run) {
  AppState& state = *home().state;
  for (auto _ : run) benchmark::DoNotOptimize(dispatch_ipc_channel(state, "skills:list", Json{{"includeBody", false}}));
}
BENCHMARK(BM_SkillsList)->Unit(benchmark::kMillisecond);

void BM_ReadSkillFilesAlone(benchmark::State& run) {
  const auto& files = home().files;
  for (auto _ : run)
    for (const fs::path& file : files) benchmark::DoNotOptimize(read_file_text(file));
}
BENCHMARK(BM_ReadSkillFilesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
