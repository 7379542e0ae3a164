// The readers and writers of the record kinds in runtime_records.h, compiled once here.
#include "records/runtime_records.h"

namespace zarvo {

template struct Codec<RuntimeTask>;
template struct Codec<RuntimeTrace>;
template struct Codec<AgentRunRecord>;
template struct Codec<AgentRunEventRecord>;
template struct Codec<AgentRunLogRecord>;

}  // namespace zarvo
