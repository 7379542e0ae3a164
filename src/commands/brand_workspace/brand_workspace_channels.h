// The "brand-workspace:" channel bodies: each opens the brand workspace on a
// connection of its own, reads its payload record, saves or loads, rebuilds
// the AI index after a save and answers {"success": true, ...}.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> brand_workspace_list(AppState& state, const Json& payload);
Result<Json> brand_workspace_get(AppState& state, const Json& payload);
Result<Json> brand_workspace_brand_upsert(AppState& state, const Json& payload);
Result<Json> brand_workspace_product_upsert(AppState& state, const Json& payload);
Result<Json> brand_workspace_sku_upsert(AppState& state, const Json& payload);
Result<Json> brand_workspace_detail_page_upsert(AppState& state, const Json& payload);
Result<Json> brand_workspace_asset_group_upsert(AppState& state, const Json& payload);
Result<Json> brand_workspace_rebuild_ai_index(AppState& state, const Json& payload);
Result<Json> brand_workspace_draft_get(AppState& state, const Json& payload);
Result<Json> brand_workspace_draft_submit(AppState& state, const Json& payload);
Result<Json> brand_workspace_draft_discard(AppState& state, const Json& payload);
Result<Json> brand_workspace_draft_confirm(AppState& state, const Json& payload);
Result<Json> brand_workspace_draft_analyze(AppState& state, const Json& payload);
Result<Json> brand_workspace_creators_list(AppState& state, const Json& payload);
Result<Json> brand_workspace_creator_plan(AppState& state, const Json& payload);
Result<Json> brand_workspace_creator_character_sheet(AppState& state, const Json& payload);
Result<Json> brand_workspace_creator_generate(AppState& state, const Json& payload);
Result<Json> brand_workspace_creator_delete(AppState& state, const Json& payload);

}  // namespace zarvo
