// The mock scenario runner and the run-scenario command.
#include "bin/zarvo_runtime_probe/scenario_runner.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <iostream>
#include <system_error>

#include "bin/zarvo_runtime_probe/ideal_loop.h"
#include "bin/zarvo_runtime_probe/live_scenarios.h"
#include "bin/zarvo_runtime_probe/scenario_bodies.h"

namespace probe {

namespace {

constexpr auto kScenarioNames = std::to_array<std::string_view>({
    "smoke",
    "agent-basic-turn",
    "stream-retry",
    "stream-error-next-turn",
    "tool-call-contract",
    "mcp-list-tools",
    "mcp-call-tool",
    "mcp-resource-read",
    "cli-runtime-execute",
    "cli-runtime-verify",
    "skill-activation",
    "skill-no-false-positive",
    "team-single-task",
    "team-member-report",
    "team-completion-summary",
    "wander-loop",
    "wander-to-creation",
    "torvane-save-summary",
});

// A run may hold a copy of a real session, so its folders are the user's alone.
Status make_private_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  if (ec) return fail(ec.message());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::generic_category().message(errno));
  if (!fs::is_directory(dir, ec)) return fail(std::generic_category().message(ENOTDIR));
  return done();
}

Result<ScenarioOutcome> run_body(const ProbeRoots& roots, const RunScenarioOptions& options,
                                 const RunIdentity& identity, const fs::path& run_folder) {
  const std::string& name = options.scenario;
  const fs::path& root = roots.desktop_root;
  if (name == "smoke") return run_smoke_scenario(roots, options, identity.session_id);
  if (name == "agent-basic-turn") return run_agent_basic_turn_scenario(root, identity.session_id);
  if (name == "stream-retry") return run_stream_retry_scenario(root);
  if (name == "stream-error-next-turn") return run_interactive_recovery_scenario(root);
  if (name == "tool-call-contract") return run_tool_contract_scenario(root, options);
  if (name == "mcp-list-tools" || name == "mcp-call-tool" || name == "mcp-resource-read")
    return run_mcp_scenario(name, root, options);
  if (name == "cli-runtime-execute" || name == "cli-runtime-verify") return run_cli_runtime_scenario(root, options);
  if (name == "skill-activation" || name == "skill-no-false-positive") return run_skills_scenario(root, options);
  if (name == "team-single-task" || name == "team-member-report" || name == "team-completion-summary")
    return run_team_scenario(root, identity.session_id, options);
  if (name == "wander-loop") return run_wander_scenario(root, identity.session_id);
  return run_wander_to_creation_scenario(root, run_folder, identity.session_id);
}

std::vector<std::string> completed_prompt_notes(const std::string& scenario, const ScenarioOutcome& outcome) {
  if (!outcome.prompt_review_notes.empty()) return outcome.prompt_review_notes;
  if (outcome.final_message_kind != "summary") return {"Final output contract should require summary output."};
  if (scenario == "tool-call-contract")
    return {"Prompt should tell the model to summarize tool errors without raw JSON."};
  return {};
}

Status write_transcript(const fs::path& path, const ProbeReport& report) {
  Json meta = {{"scenario", report.scenario},
               {"provider", report.provider},
               {"probeMode", report.probe_mode},
               {"workspaceKind", report.workspace_kind},
               {"model", report.model ? Json(*report.model) : Json(nullptr)},
               {"idealLoop", report.ideal_loop ? to_value(*report.ideal_loop) : Json(nullptr)},
               {"loopReview", report.loop_review ? to_value(*report.loop_review) : Json(nullptr)}};
  Json events = Json::array();
  for (const ProbeEvent& e : report.events) events.push_back(to_value(e));
  Json final_payload = {{"kind", report.final_message_kind}, {"message", report.final_message}};
  std::string text;
  for (auto [suffix, kind, payload] :
       {std::tuple{"_meta", "session_meta", &meta}, std::tuple{"_events", "events", &events},
        std::tuple{"_final", "final", &final_payload}}) {
    ProbeTranscriptLine line{report.run_id + suffix, report.session_id, kind, *payload, now_ms()};
    Result<std::string> encoded = compact_json(to_direct(line));
    if (!encoded) return encoded.take_error();
    text += *encoded + "\n";
  }
  Status written = write_file_whole(path, text);
  if (!written) return fail("failed to create transcript " + path.string() + ": " + written.error());
  return done();
}

}  // namespace

std::span<const std::string_view> scenario_names() { return kScenarioNames; }

bool is_scenario_name(const std::string& name) {
  for (std::string_view known : kScenarioNames)
    if (known == name) return true;
  return false;
}

std::string scenario_slug(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c & 0xC0) == 0x80) continue;  // the rest of a character already replaced
    bool ascii_word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += ascii_word ? static_cast<char>(c) : '_';
  }
  return out;
}

RunIdentity run_identity(const std::string& scenario, unsigned long long started_ms, uint64_t index) {
  std::string slug = scenario_slug(scenario);
  std::string t0 = std::to_string(started_ms);
  return {started_ms, "probe_" + slug + "_" + t0 + "_" + std::to_string(index + 1), "session_" + slug + "_" + t0};
}

Result<RunPlace> open_run(const ProbeRoots& roots, const std::string& scenario, uint64_t index) {
  RunPlace place;
  place.identity = run_identity(scenario, now_ms(), index);
  place.folder = roots.output_root / place.identity.run_id;
  for (const fs::path& dir : {place.folder, place.folder / "session-transcripts", place.folder / "session-bundles"})
    if (Status made = make_private_dir(dir); !made) return made.take_error();
  return place;
}

Result<ProbeReport> close_run(const RunPlace& place, const RunScenarioOptions& options, ScenarioOutcome outcome,
                              const RunMode& mode) {
  const RunIdentity& identity = place.identity;
  ProbeReport report;
  report.scenario = options.scenario;
  report.session_id = identity.session_id;
  report.run_id = identity.run_id;
  report.provider = options.provider;
  report.probe_mode = mode.probe_mode;
  report.workspace_kind = mode.workspace_kind;
  report.model = options.model;
  report.prompt_review_notes = completed_prompt_notes(options.scenario, outcome);
  report.assertions = std::move(outcome.assertions);
  if (std::optional<IdealLoopSpec> ideal = mode.skipped ? std::nullopt : ideal_loop_spec(options.scenario)) {
    IdealLoopVerdict verdict = review_ideal_loop(*ideal, outcome.events, outcome.tool_calls);
    report.ideal_loop = std::move(ideal);
    report.loop_review = std::move(verdict.review);
    report.assertions.push_back(std::move(verdict.assertion));
  }
  report.status = mode.skipped ? "skipped" : status_of(report.assertions);
  fs::path transcript = place.folder / "session-transcripts" / (identity.session_id + ".jsonl");
  fs::path bundle = place.folder / "session-bundles" / (identity.session_id + ".json");
  fs::path report_file = place.folder / "report.json";
  report.output_dir = place.folder.string();
  report.transcript_path = transcript.string();
  report.bundle_path = bundle.string();
  report.report_path = report_file.string();
  report.events = std::move(outcome.events);
  report.tool_calls = std::move(outcome.tool_calls);
  report.artifacts = std::move(outcome.artifacts);
  report.final_message = std::move(outcome.final_message);
  report.final_message_kind = std::move(outcome.final_message_kind);

  if (Status written = write_transcript(transcript, report); !written) return written.take_error();
  if (Status written = write_json_file(bundle, bundle_value(report)); !written) return written.take_error();
  if (Status written = write_json_file(report_file, to_value(report)); !written) return written.take_error();
  return report;
}

Result<ProbeReport> run_mock_scenario(const ProbeRoots& roots, const RunScenarioOptions& options, uint64_t index) {
  Result<RunPlace> place = open_run(roots, options.scenario, index);
  if (!place) return place.take_error();
  Result<ScenarioOutcome> body = run_body(roots, options, place->identity, place->folder);
  if (!body) return body.take_error();
  return close_run(*place, options, std::move(*body), RunMode{});
}

Status run_scenario_command(const ProbeRoots& roots, const RunScenarioOptions& options) {
  if (!is_scenario_name(options.scenario))
    return fail("unknown scenario: " + options.scenario + ". Run list-scenarios for supported names.");
  if (Status allowed = check_provider(options.provider); !allowed) return allowed;
  std::string last_status;
  for (uint64_t index = 0; index < options.repeat; ++index) {
    Result<ProbeReport> report = options.provider == "live" ? run_live_scenario(roots, options, index)
                                                            : run_mock_scenario(roots, options, index);
    if (!report) return report.take_error();
    Result<std::string> text = pretty_json(to_direct(*report));
    if (!text) return text.take_error();
    std::cout << *text << "\n" << std::flush;
    last_status = report->status;
  }
  if (last_status != "passed") return fail("scenario " + options.scenario + " failed");
  return done();
}

}  // namespace probe
