#include "commands/torvane_task_control/task_via_preview.h"

#include "commands/torvane_task_control/task_confirm.h"
#include "commands/torvane_task_control/task_drafts.h"
#include "commands/torvane_task_control/task_preview.h"

namespace zarvo {

Result<Json> draft_task_via_preview(AppState& state, const TaskIntentSchema& intent) {
  Json written = task_intent_schema_to_value(intent);
  ZARVO_TRY_ASSIGN(Json preview, preview_torvane_task(state, Json{{"intent", written}}));
  auto token = preview.find("previewToken");
  if (token == preview.end() || !token->is_string()) return Error{"task preview 缺少 previewToken"};
  // The preview's first run goes along: for a schedule that moves with the
  // clock the draft step's own evaluation is a moment later.
  Json draft_payload = {{"intent", written}, {"previewToken", *token}};
  if (auto run_at = preview.find("previewRunAt"); run_at != preview.end() && run_at->is_string())
    draft_payload["previewRunAt"] = *run_at;
  ZARVO_TRY_ASSIGN(Json draft, create_torvane_task_draft(state, draft_payload));
  auto draft_id = draft.find("draftId");
  if (draft_id == draft.end() || !draft_id->is_string()) return Error{"task create 缺少 draftId"};
  return draft;
}

Result<Json> create_torvane_task_via_preview(AppState& state, const TaskIntentSchema& intent) {
  ZARVO_TRY_ASSIGN(Json draft, draft_task_via_preview(state, intent));
  ZARVO_TRY_ASSIGN(Json confirmed,
                   confirm_torvane_task_draft(state, Json{{"draftId", draft["draftId"]}, {"confirm", true}}));
  auto result = confirmed.find("result");
  if (result == confirmed.end()) return Json{{"confirmed", true}};
  return *result;
}

}  // namespace zarvo
