// The environment variable an MCP server's record names for its bearer
// token: the record holds the variable's name, never the token.
#pragma once

#include <optional>
#include <string>

#include "records/mcp_records.h"

namespace zarvo {

// The trimmed, non-empty text of `oauth` at "/zarvo/bearerTokenEnvVar", else
// at its "bearerTokenEnvVar"; none when neither holds such a text.
std::optional<std::string> mcp_bearer_token_variable(const McpServerRecord& record);

// The trimmed, non-empty value of that variable in this process's
// environment; none without one.
std::optional<std::string> mcp_bearer_token_value(const McpServerRecord& record);

}  // namespace zarvo
