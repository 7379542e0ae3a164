// The store record's writer (its text, compact and value forms), compiled
// once here.
#include "app_state/app_store.h"

namespace zarvo {

template void Codec<AppStore>::write_text(std::string& out, const AppStore& rec, int depth);
template void Codec<AppStore>::write_members_compact(std::string& out, const AppStore& rec, bool any);
template void Codec<AppStore>::write_compact(std::string& out, const AppStore& rec);
template Json Codec<AppStore>::to_value(const AppStore& rec);

}  // namespace zarvo
