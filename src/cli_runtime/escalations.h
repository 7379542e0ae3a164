// Escalations: a command that needs more than its environment allows waits
// for the user. The policy step either finds an approval that covers the
// command (by fingerprint and scope) or stores a pending escalation with a
// review docket; the user's decision approves it for once, the session or
// always, or denies it. Only the user's channels call the decisions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/cli_execute.h"
#include "cli_runtime/path_env.h"
#include "core/result.h"
#include "helpers/writable_code.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

struct CliPolicyDecision {
  std::optional<CliEscalationRequestRecord> escalation;
  CliPermissionGrantSet permissions;
  bool proceed = true;
  bool approved = false;
  // A granted run's script, copied when it was judged: the run is given the
  // copy in its word's place (`word` of the request's argv) and sees the
  // tree of copies it lies in (`pinned_folder`) read-only. Trees are kept
  // for later runs of the same bytes; `pinned->hold` keeps this one while
  // the run may read it.
  std::optional<PinnedScript> pinned;
  std::string pinned_folder;
  // A granted run's programs, as the approval found them: the run is handed
  // each file in the place of its word (by its index in the request's argv),
  // never the word to look up again.
  std::vector<std::pair<size_t, std::string>> programs;
  // Variables a granted run is started with over its own, so that what was
  // judged is not looked up again (git's repository, or none).
  std::map<std::string, std::string> variables;
};

// The folder the pinned copies are made in (no run may write it), a tree
// each, named by the digests of its files.
std::string cli_pinned_folder();

struct CliRunHome;

// What keeps a run's pinned copies, and a granted run's own home, while it
// may read them.
struct CliPinnedCopies {
  std::shared_ptr<const OwnedFd> hold;
  std::shared_ptr<const CliRunHome> home;
};

// The notes of the two decisions (a denial's reason replaces its note).
inline constexpr char kCliEscalationApprovedNote[] = "cli escalation approved; rerun execute to continue";
inline constexpr char kCliEscalationDeniedNote[] = "cli escalation denied by user";

struct CliEscalationResolution {
  CliEscalationRequestRecord escalation;
  std::optional<CliExecutionRecord> execution;
  bool changed = false;
};

// The request's session id when it holds more than white space, else
// "cli-runtime".
std::string cli_session_key(const std::optional<std::string>& session_id);

// Whether an approved escalation grants a run of this fingerprint in this
// session, asked by the kind of caller it was made for: a local program's
// request (`from_local_program`) only under a grant made for one, the
// window's and the model's only under one made for theirs.
bool cli_grant_matches(const CliEscalationRequestRecord& escalation, const std::string& fingerprint,
                       const std::string& session_key, bool from_local_program);

// The object handed to the review docket's creation.
Json cli_escalation_docket_request(const CliEscalationRequestRecord& escalation);

// The folders a command's own runs may write: every environment's, the
// workspace, its working folder and the paths it asks to write.
std::vector<std::string> cli_writable_folders(AppState& state, const CliEnvironmentRecord& environment,
                                              const std::string& cwd, const CliPermissionGrantSet& asked);

// A "once" approval is looked up and used up in one store section, so two
// runs started together never both use it. Given the run's variables, the
// escalation names the program the command starts (its path and SHA-256,
// which an approval is bound to), looked up with the folders the command
// may write last on PATH; a program inside those folders, which the
// command's own runs may have written, gets no escalation: the run fails.
// The code it runs from the writable folders is judged here, once, for the
// card and for the grant's lookup alike: a script is copied and digested as
// copied (`CliPolicyDecision::pinned`); what is not understood word for word
// is offered, and covered, once only.
Result<CliPolicyDecision> apply_cli_escalation_policy(AppState& state, const std::string& execution_id,
                                                      const CliExecuteRequest& request,
                                                      const CliEnvironmentRecord& environment, const std::string& cwd,
                                                      const CliVariables* vars = nullptr);

// "once", "session" or "always" (trimmed, any letter case), else "scope must
// be one of once, session, always".
Result<CliEscalationResolution> approve_cli_escalation(AppState& state, const std::string& escalation_id,
                                                       const std::string& scope);

// The pending check and the store of the decision are one store section:
// of two decisions arriving together, one applies.
Result<CliEscalationResolution> resolve_cli_escalation(AppState& state, const std::string& escalation_id, bool approve,
                                                       const std::optional<std::string>& scope,
                                                       const std::optional<std::string>& note);

// The reason's label ("需要网络访问", ...).
std::string cli_escalation_reason_label(CliEscalationReason reason);

Json cli_escalation_requested_payload(const CliEscalationRequestRecord& escalation);
Json cli_escalation_resolved_payload(const CliEscalationRequestRecord& escalation);
void emit_cli_escalation_requested(const AppState& state, const CliExecutionRecord& execution,
                                   const CliEscalationRequestRecord& escalation);
void emit_cli_escalation_resolved(const AppState& state, const std::optional<CliExecutionRecord>& execution,
                                  const CliEscalationRequestRecord& escalation);

}  // namespace zarvo
