// The brand workspace routes under "/api/knowledge/brand-workspace" of the
// assistant daemon: the same saves and loads as the channels, read from the
// request body's JSON text.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "http_utils/daemon_route_reply.h"

namespace zarvo {

// The draft's analysis and confirmation run a model and make a space, which
// the layers above own; start-up hands them in.
using BrandDraftAction = Result<Json> (*)(AppState& state);
struct BrandDraftActions {
  BrandDraftAction analyze = nullptr;
  BrandDraftAction confirm = nullptr;
};
void install_brand_draft_actions(BrandDraftActions actions);

// An error text is answered 400 by the listener; an answer whose "success"
// is false is answered 404. With `through` (the daemon's road to the
// dispatcher) every route a channel carries runs that channel: the saves
// ("brand-workspace:brand:upsert", "…:product:upsert", "…:sku:upsert",
// "…:product-detail-page:upsert", "…:product-asset-group:upsert") with the
// body as their payload once the route's reader read it, the draft's
// submit, discard, analyze and confirm, and the reads of the list, the
// brand and the draft. A product's own read and a product capture have no
// channel and are served here.
Result<DaemonRouteReply> serve_brand_workspace_http(AppState& state, const std::string& method,
                                                    const std::string& sub_path, const std::string& body,
                                                    const DaemonChannelCall* through = nullptr);
Result<Json> route_brand_workspace_http(const std::string& method, const std::string& path, AppState& state,
                                        const std::string& body, const DaemonChannelCall* through = nullptr);

}  // namespace zarvo
