// The store record's reader of its text form, compiled once here.
#include "app_state/app_store.h"

namespace zarvo {

template Status Codec<AppStore>::read_text(JsonReader& r, AppStore& out);
// Defined in the class; an unoptimised build calls it rather than inlining it.
template std::string Codec<AppStore>::expecting();

}  // namespace zarvo
