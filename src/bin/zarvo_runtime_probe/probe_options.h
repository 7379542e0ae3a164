// The options of the scenario commands and of the commands that read a
// stored bundle back, with their readers and the provider check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_result.h"

namespace probe {

namespace fs = std::filesystem;

struct RunScenarioOptions {
  std::string scenario;
  std::string provider = "mock";
  std::optional<std::string> model;
  std::optional<std::string> tool;
  std::optional<std::string> skill;
  std::optional<std::string> fixture;
  uint64_t repeat = 1;
};

// The arguments after the command word: the scenario name, then option pairs.
Result<RunScenarioOptions> parse_run_scenario_options(const std::vector<std::string>& arguments);

// An unsigned decimal with an optional leading "+", as --repeat takes it.
Result<uint64_t> parse_unsigned(const std::string& text);

// The providers that run scenarios: mock contracts, or the real app.
Status check_provider(const std::string& provider);

struct BundleSelector {
  std::optional<std::string> session_id;
  std::optional<fs::path> bundle_path;
};

Result<BundleSelector> parse_replay_options(const std::vector<std::string>& arguments);

}  // namespace probe
