// The readers and writers of the record kinds in mcp_records.h, compiled once here.
#include "records/mcp_records.h"

namespace zarvo {

template struct Codec<McpServerRecord>;
template struct Codec<RuntimeHookRecord>;

}  // namespace zarvo
