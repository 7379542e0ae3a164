// The in-process team run of a runtime task: the roles the route asks for run
// one after another, each as one JSON completion of the model that sees the
// outputs of the roles before it. Beside it the two readers of its result:
// the review verdict and the Markdown sections of the role outputs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

struct AppState;

inline constexpr std::string_view kSubagentOrchestratorPrompt = "runtime/ai/subagent_orchestrator.txt";
inline constexpr std::string_view kOrchestrationCompleted = "subagent orchestration completed";
inline constexpr std::string_view kOrchestrationPromptUnavailable = "subagent prompt unavailable";
inline constexpr std::string_view kOrchestrationCancelled = "subagent orchestration cancelled";

// True once the caller's run was cancelled; asked before each role.
using OrchestrationCancelCheck = std::function<bool()>;

// The ordered role ids for a route written as JSON, by its trimmed "intent";
// other intents run the trimmed "recommendedRole" alone, else "planner".
std::vector<std::string> orchestration_roles_for_route(const Json& route);

// One role's output from its parsed answer: the seven keys read from the
// answer with their defaults, and `role_id` as "roleId".
Json role_output_from_answer(const std::string& role_id, const Json& parsed, const std::string& raw_answer);

// The answer as JSON, or {"summary": raw, "artifact": "", "handoff": "",
// "risks": []} when it holds none.
Json parsed_answer_or_fallback(const std::string& raw_answer);

// {"outputs": [...], "promptSection": ...}. Takes no lock and touches no
// stored record: model calls and "runtime:subagent-started" events only. A
// model failure ends the run with its text; a cancel seen before a role ends
// it with kOrchestrationCancelled.
Result<Json> run_subagent_orchestration(const AppState& app, const Json& settings, const std::string& runtime_mode,
                                        const std::string& task_id, const std::optional<std::string>& owner_session_id,
                                        const IntentRoute& route, const std::string& request_text,
                                        const OrchestrationCancelCheck& cancelled = {});

// True when the first "reviewer" or "review_agent" output has "approved"
// false or a non-empty "issues" list.
bool review_requires_repair(const std::optional<Json>& result);

// "## <roleId>\n\n<artifact or summary>\n\n" per output with a usable roleId.
void append_role_sections(std::string& out, const Json& outputs);

}  // namespace zarvo
