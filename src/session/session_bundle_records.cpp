// The readers and writers of the session bundle records, compiled once here.
#include "session/session_bundle_records.h"

namespace zarvo {

template struct Codec<SessionRuntimeBundle>;
template struct Codec<SessionRuntimeBundleMeta>;
template struct Codec<SessionRuntimeBundleIndex>;

}  // namespace zarvo
