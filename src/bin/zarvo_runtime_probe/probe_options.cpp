// Reading the scenario and bundle options, and the provider check.
#include "bin/zarvo_runtime_probe/probe_options.h"

#include <limits>

namespace probe {

Result<uint64_t> parse_unsigned(const std::string& text) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  size_t at = text[0] == '+' ? 1 : 0;
  if (at == text.size()) return fail("invalid digit found in string");
  uint64_t value = 0;
  bool too_large = false;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c < '0' || c > '9') return fail("invalid digit found in string");
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) too_large = true;
    else value = value * 10 + digit;
  }
  if (too_large) return fail("number too large to fit in target type");
  return value;
}

Result<RunScenarioOptions> parse_run_scenario_options(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return fail("run-scenario requires a scenario name");
  RunScenarioOptions options;
  options.scenario = arguments[0];
  for (size_t i = 1; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    std::optional<std::string>* slot = nullptr;
    if (name == "--model") slot = &options.model;
    else if (name == "--tool") slot = &options.tool;
    else if (name == "--skill") slot = &options.skill;
    else if (name == "--fixture") slot = &options.fixture;
    else if (name != "--provider" && name != "--repeat") return fail("unknown run-scenario option: " + name);
    if (i + 1 >= arguments.size()) return fail(name + " requires a value");
    const std::string& value = arguments[i + 1];
    if (slot) {
      *slot = value;
    } else if (name == "--provider") {
      options.provider = value;
    } else {
      Result<uint64_t> repeat = parse_unsigned(value);
      if (!repeat) return fail("invalid --repeat value: " + repeat.error());
      if (*repeat == 0) return fail("--repeat must be greater than 0");
      options.repeat = *repeat;
    }
  }
  return options;
}

Status check_provider(const std::string& provider) {
  if (provider == "mock" || provider == "live") return done();
  return fail("unsupported provider: " + provider + ". Supported providers: mock, live");
}

Result<BundleSelector> parse_replay_options(const std::vector<std::string>& arguments) {
  BundleSelector selector;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name != "--bundle" && name != "--session") return fail("unknown replay option: " + name);
    if (i + 1 >= arguments.size()) return fail(name + " requires a value");
    if (name == "--bundle") selector.bundle_path = fs::path(arguments[i + 1]);
    else selector.session_id = arguments[i + 1];
    ++i;
  }
  if (!selector.session_id && !selector.bundle_path) return fail("replay command requires --session or --bundle");
  return selector;
}

}  // namespace probe
