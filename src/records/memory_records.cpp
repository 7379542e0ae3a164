// The readers and writers of the record kinds in memory_records.h, compiled once here.
#include "records/memory_records.h"

namespace zarvo {

template struct Codec<UserMemoryRecord>;
template struct Codec<MemoryHistoryRecord>;

}  // namespace zarvo
