// script_confirm: confirming a script unlocks timeline edits and export, so
// the model may not do it on its own say-so. The call asks the user through
// the approval registry (the chat view's tool confirmation) and confirms the
// script only when the user says yes.
#include <thread>

#include "agent_host/editor_tool_call.h"
#include "app_state/approval_access.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

constexpr std::string_view kConfirmChannel = "manuscripts:confirm-package-script";

// Waits until the approval leaves the pending set: its answer, or none when
// the limit passed first (the request is then withdrawn as refused).
Result<std::optional<bool>> wait_for_answer(const EditorCall& call, const std::string& approval_id) {
  const auto deadline = std::chrono::steady_clock::now() + call.options.confirm_limit;
  while (true) {
    auto snapshot = runtime_approval_snapshot(call.ctx.state);
    if (!snapshot.ok()) return std::move(snapshot).take_error();
    bool pending = false;
    for (const auto& record : snapshot.value().pending) pending = pending || record.approval_id == approval_id;
    if (!pending) {
      for (const auto& record : snapshot.value().recent) {
        if (record.approval_id == approval_id) return std::optional<bool>(record.confirmed.value_or(false));
      }
      return std::optional<bool>(false);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)resolve_runtime_approval(call.ctx.state, approval_id, false);
      return std::optional<bool>();
    }
    std::this_thread::sleep_for(call.options.confirm_poll);
  }
}

}  // namespace

Result<Json> confirm_editor_script(const EditorCall& call) {
  const std::string approval_id = make_id("editor-script-confirm");
  RuntimeApprovalDetails details{"script_confirm", "Confirm the script",
                                 "The assistant asks to mark the script of " + call.target +
                                     " as confirmed; after that it may edit the timeline and export.",
                                 std::nullopt};
  auto record = new_runtime_approval(approval_id, "tool-confirmation", "editor:script_confirm:" + call.target, "editor",
                                     std::move(details));
  record = runtime_approval_with_refs(std::move(record), call.ctx.session_id, std::nullopt, std::nullopt,
                                      call.ctx.tool_call_id);
  record = runtime_approval_with_metadata(std::move(record), Json{{"filePath", call.target}});
  auto registered = register_runtime_approval(call.ctx.state, std::move(record));
  if (!registered.ok()) return std::move(registered).take_error();

  auto answer = wait_for_answer(call, approval_id);
  if (!answer.ok()) return std::move(answer).take_error();
  if (answer.value() != std::optional<bool>(true)) {
    return make_error("The user did not confirm the script of " + call.target + "; it stays unconfirmed.");
  }
  return editor_follow_up(call, kConfirmChannel, Json{{"filePath", call.target}},
                          {"editor.script_confirmed", "editor script confirmed", Json{{"filePath", call.target}}});
}

}  // namespace zarvo
