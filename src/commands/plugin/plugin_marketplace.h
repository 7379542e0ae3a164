// "plugins:marketplace" and "plugins:install-marketplace": the registry listed
// with each plugin's manifest and package resolved on GitHub, and one plugin
// downloaded into ".tmp/marketplace-<pid>-<ms>-<n>" (removed whatever the outcome) and
// installed under the label "community".
#pragma once

#include "core/result.h"
#include "json/json_write.h"
#include "plugins/plugin_github.h"

namespace zarvo {

struct AppState;

// {success, registryUrl, plugins: [QuendaPluginMarketplaceItem]}.
Result<Json> list_plugin_marketplace(AppState& state, const QuendaPluginMarketplaceRequest& request,
                                     const MarketplaceClient& client);
Result<Json> list_plugin_marketplace(AppState& state, const QuendaPluginMarketplaceRequest& request);

// The answer of the install.
Result<Json> install_plugin_from_marketplace(AppState& state, const QuendaPluginInstallMarketplaceRequest& request,
                                             const MarketplaceClient& client);
Result<Json> install_plugin_from_marketplace(AppState& state, const QuendaPluginInstallMarketplaceRequest& request);

}  // namespace zarvo
