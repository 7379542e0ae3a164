// The command dispatcher and the program entry.
#include "bin/zarvo_runtime_probe/probe_cli.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

#include "bin/zarvo_runtime_probe/probe_options.h"
#include "bin/zarvo_runtime_probe/probe_records.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"
#include "bin/zarvo_runtime_probe/live_scenarios.h"
#include "bin/zarvo_runtime_probe/prompt_review.h"
#include "bin/zarvo_runtime_probe/real_ipc.h"
#include "bin/zarvo_runtime_probe/real_session_review.h"
#include "bin/zarvo_runtime_probe/scenario_runner.h"
#include "bin/zarvo_runtime_probe/stored_bundles.h"

namespace probe {

namespace {

constexpr const char* kCommands[] = {"help",
                                     "-h",
                                     "--help",
                                     "--version",
                                     "list-scenarios",
                                     "smoke",
                                     "run-all",
                                     "run-scenario",
                                     "replay",
                                     "inspect",
                                     "report",
                                     "review-prompt",
                                     "review-real",
                                     "invoke-real-ipc",
                                     "invoke-real-ipc-sequence"};

Status print_json(const Json& value) {
  Result<std::string> text = pretty_json(value);
  if (!text) return text.take_error();
  std::cout << *text << "\n" << std::flush;
  return done();
}

// One line on standard error per live scenario, and its app's log when it failed.
void print_live_progress(size_t at, size_t of, const ProbeReport& report, std::chrono::steady_clock::duration took) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", std::chrono::duration<double>(took).count());
  std::cerr << "[live " << at << "/" << of << "] " << report.scenario << " … " << report.status << " in " << seconds
            << "s\n";
  if (report.status == "failed")
    for (const ProbeArtifact& a : report.artifacts)
      if (a.kind == "app_log") std::cerr << "  app log: " << a.path << "\n";
  std::cerr << std::flush;
}

// A live run-all gives each scenario its own deadline, and all of them ten minutes.
constexpr std::chrono::minutes kLiveRunAllBudget{10};

Status run_all(const ProbeRoots& roots, const RunScenarioOptions& options) {
  if (Status allowed = check_provider(options.provider); !allowed) return allowed;
  bool live = options.provider == "live";
  auto budget_end = std::chrono::steady_clock::now() + kLiveRunAllBudget;
  std::vector<ProbeReport> reports;
  size_t total = scenario_names().size() * options.repeat, at = 0;
  for (std::string_view name : scenario_names()) {
    RunScenarioOptions each = options;
    each.scenario = std::string(name);
    for (uint64_t index = 0; index < options.repeat; ++index) {
      auto started = std::chrono::steady_clock::now();
      Result<ProbeReport> report = fail("");
      if (live) {
        auto left = std::chrono::duration_cast<std::chrono::seconds>(budget_end - started);
        report = run_live_scenario(roots, each, index,
                                   std::max(std::chrono::seconds(1), std::min(left, kLiveScenarioDeadline)));
      } else {
        report = run_mock_scenario(roots, each, index);
      }
      if (!report) return report.take_error();
      if (live) print_live_progress(++at, total, *report, std::chrono::steady_clock::now() - started);
      reports.push_back(std::move(*report));
    }
  }
  uint64_t failed = 0, skipped = 0;
  Json list = Json::array();
  for (const ProbeReport& r : reports) {
    if (r.status == "skipped" && live) ++skipped;
    else if (r.status != "passed") ++failed;
    list.push_back(to_value(r));
  }
  Json summary = {{"failedCount", failed},
                  {"kind", "zarvo-runtime-probe-run-all"},
                  {"provider", options.provider},
                  {"repeat", options.repeat},
                  {"reports", std::move(list)},
                  {"scenarioCount", reports.size()},
                  {"status", failed == 0 ? "passed" : "failed"}};
  if (live) summary["skippedCount"] = skipped;
  if (Status printed = print_json(summary); !printed) return printed;
  if (failed != 0) return fail("one or more runtime probe scenarios failed");
  return done();
}

Status run_bundle_command(const std::string& command, const ProbeRoots& roots, const BundleSelector& selector) {
  Result<Json> bundle = find_session_bundle(roots.output_root, selector);
  if (!bundle) return bundle.take_error();
  if (command == "replay") return print_json(*bundle);
  if (command == "inspect") {
    render_probe_text_report(*bundle);
    return done();
  }
  if (command == "report") {
    if (!bundle->is_object() || !bundle->contains("report")) return fail("bundle missing report");
    return print_json(bundle->at("report"));
  }
  std::cout << prompt_review_markdown(review_prompt_notes(*bundle)) << std::flush;
  return done();
}

}  // namespace

std::string usage_text() {
  const std::string probe = "  zarvo_runtime_probe ";
  std::string out;
  for (const std::string& line : {
           std::string("Zarvo Runtime Probe"),
           std::string(),
           std::string("Usage:"),
           probe + "smoke",
           probe + "list-scenarios",
           probe + "run-all [--provider mock|live]",
           probe + "run-scenario <name> [--repeat N] [--provider mock|live]",
           probe + "replay --session <session_id>",
           probe + "inspect --bundle <path>",
           probe + "review-prompt --session <session_id>",
           probe + "review-real --session <real_zarvo_session_id>",
           probe + "invoke-real-ipc --channel chat:send-message --payload-json '<json>'",
           probe + "invoke-real-ipc --send --start-app --channel chat:send-message --payload-json '<json>'",
           probe + "invoke-real-ipc-sequence --start-app --steps-json '<json-array>'",
           std::string(),
           std::string("Notes:"),
           std::string("  run-scenario/run-all are mock-contract fixtures in a temporary workspace; --provider live "
                       "runs them against zarvo with a throwaway home."),
           std::string("  review-real audits ~/.config/Zarvo logs from the real app."),
           std::string("  invoke-real-ipc calls the running app daemon and can trigger real provider requests."),
           std::string("  invoke-real-ipc --start-app starts the zarvo program built beside the probe, waits for the "
                       "daemon health endpoint, then invokes IPC."),
           std::string("  invoke-real-ipc-sequence runs multiple IPC calls against the same started app; "
                       "payload.__taskIdFromStep and __jobIdFromStep can reuse prior response ids."),
           std::string("  invoke-real-ipc --start-app --isolated-home starts the app with a temporary HOME for "
                       "throwaway state."),
           std::string("  invoke-real-ipc --model-config-env reads ZARVO_TEST_AI_BASE_URL/API_KEY/MODEL and attaches "
                       "payload.modelConfig."),
           std::string("  invoke-real-ipc --require-model-config fails before provider calls when modelConfig is "
                       "missing."),
           std::string(),
           std::string("Global options:"),
           std::string("  --output-dir <path>     Override probe output root"),
       })
    out += line + "\n";
  return out;
}

Status run_probe_cli(const std::vector<std::string>& all_arguments) {
  std::optional<fs::path> output_override;
  std::vector<std::string> arguments;
  for (size_t i = 0; i < all_arguments.size(); ++i) {
    if (all_arguments[i] != "--output-dir") {
      arguments.push_back(all_arguments[i]);
      continue;
    }
    if (i + 1 >= all_arguments.size()) return fail("--output-dir requires a value");
    output_override = fs::path(all_arguments[++i]);
  }
  std::string command = arguments.empty() ? "help" : arguments[0];
  bool known = false;
  for (const char* word : kCommands) known = known || command == word;
  if (!known) return fail("unknown command: " + command);
  std::vector<std::string> rest(arguments.empty() ? arguments.end() : arguments.begin() + 1, arguments.end());

  if (command == "--version") {
    std::cout << "zarvo_runtime_probe " << ZARVO_VERSION << std::endl;
    return done();
  }
  if (command == "help" || command == "-h" || command == "--help") {
    std::cout << usage_text() << std::flush;
    return done();
  }
  if (command == "list-scenarios") {
    for (std::string_view name : scenario_names()) std::cout << name << "\n";
    std::cout << std::flush;
    return done();
  }
  if (command == "review-real") {
    Result<BundleSelector> selector = parse_replay_options(rest);
    if (!selector) return selector.take_error();
    if (!selector->session_id) return fail("review-real requires --session <session_id>");
    return review_real_session(*selector->session_id);
  }

  // Every other command reads its options before anything runs.
  std::optional<RunScenarioOptions> run_options;
  std::optional<BundleSelector> selector;
  std::optional<RealIpcCommand> real_ipc;
  if (command == "smoke") {
    run_options = RunScenarioOptions{};
    run_options->scenario = "smoke";
  } else if (command == "run-scenario" || command == "run-all") {
    std::vector<std::string> option_arguments = rest;
    if (command == "run-all") option_arguments.insert(option_arguments.begin(), "smoke");
    Result<RunScenarioOptions> parsed = parse_run_scenario_options(option_arguments);
    if (!parsed) return parsed.take_error();
    run_options = *parsed;
  } else if (command == "invoke-real-ipc" || command == "invoke-real-ipc-sequence") {
    Result<RealIpcCommand> parsed = parse_real_ipc_command(command, rest);
    if (!parsed) return parsed.take_error();
    real_ipc = std::move(*parsed);
  } else {
    Result<BundleSelector> parsed = parse_replay_options(rest);
    if (!parsed) return parsed.take_error();
    selector = *parsed;
  }

  Result<ProbeRoots> roots = find_desktop_root(output_override);
  if (!roots) return roots.take_error();
  if (command == "run-all") return run_all(*roots, *run_options);
  if (run_options) return run_scenario_command(*roots, *run_options);
  if (real_ipc) return run_real_ipc_command(*roots, *real_ipc);
  return run_bundle_command(command, *roots, *selector);
}

int probe_main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  Status outcome = run_probe_cli(arguments);
  if (outcome) return 0;
  std::cerr << "zarvo_runtime_probe failed: " << outcome.error() << "\n" << std::flush;
  return 1;
}

}  // namespace probe
