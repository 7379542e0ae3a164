// Installing one plugin from a folder or a ZIP archive under a marketplace
// label: the root found, its manifest checked, a staged copy swapped into
// "cache/<marketplace>/<name>/<version>", the index entry written switched
// off (nothing a package holds runs before the user enables it), the
// contributions synced and "plugins:changed" sent.
#pragma once

#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "plugins/plugin_package_files.h"

namespace zarvo {

struct AppState;

// {success, plugin: summary, sync}.
Result<Json> install_plugin_package(AppState& state, const std::string& source, const std::string& marketplace,
                                    const PluginPackageCaps& caps = {});

}  // namespace zarvo
