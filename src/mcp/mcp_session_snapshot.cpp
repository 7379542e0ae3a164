// The JSON forms of the session and capability snapshots.
#include "mcp/mcp_session_snapshot.h"

namespace zarvo {

Json mcp_session_snapshot_to_value(const McpSessionSnapshot& snapshot) { return record_to_value(snapshot); }

Json mcp_capability_snapshot_to_value(const McpCapabilitySnapshot& snapshot) { return record_to_value(snapshot); }

}  // namespace zarvo
