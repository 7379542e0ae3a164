// The store record's reader of its value form (a parsed JSON value), compiled
// once here, apart from the text reader: together they were the slowest unit
// of the build.
#include "app_state/app_store.h"

namespace zarvo {

template Status Codec<AppStore>::read_value(const Json& v, AppStore& out);

}  // namespace zarvo
