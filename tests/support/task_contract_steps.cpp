#include "support/task_contract_steps.h"

#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "commands/torvane_task_control/task_drafts.h"
#include "commands/torvane_task_control/task_preview.h"

namespace zarvo::testing {

std::string draft_task(AppState& state, Json intent) {
  auto preview = preview_torvane_task(state, intent);
  EXPECT_TRUE(preview.ok()) << preview.error();
  if (!preview.ok()) return "";
  intent["previewToken"] = (*preview)["previewToken"];
  intent["previewRunAt"] = (*preview)["previewRunAt"];
  auto created = create_torvane_task_draft(state, intent);
  EXPECT_TRUE(created.ok()) << created.error();
  return created.ok() ? (*created)["draftId"].get<std::string>() : "";
}

AppStore store_snapshot(AppState& state) {
  return *with_store(state, [](const AppStore& store) { return store; });
}

}  // namespace zarvo::testing
