// The plugins' contributions while plugins are not built.
#include "commands/plugin/plugin_contributions.h"

namespace zarvo {

Result<Json> collect_plugin_contributions(AppState&) { return Error{"plugins not available"}; }

}  // namespace zarvo
