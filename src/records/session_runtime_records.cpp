// The readers and writers of the record kinds in session_runtime_records.h, compiled once here.
#include "records/session_runtime_records.h"

namespace zarvo {

template struct Codec<SessionTranscriptRecord>;
template struct Codec<SessionCheckpointRecord>;
template struct Codec<SessionToolResultRecord>;

}  // namespace zarvo
