// The store record's reader (its text and value forms), compiled once here.
#include "app_state/app_store.h"

namespace zarvo {

template Status Codec<AppStore>::read_text(JsonReader& r, AppStore& out);
template Status Codec<AppStore>::read_value(const Json& v, AppStore& out);
// Defined in the class; an unoptimised build calls it rather than inlining it.
template std::string Codec<AppStore>::expecting();

}  // namespace zarvo
