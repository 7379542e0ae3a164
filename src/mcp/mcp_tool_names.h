// The names under which MCP tools are offered to the model: "mcp__", the
// server part, "__" and the tool part, lower-case ASCII letters, digits and
// '_' only, at most 64 bytes, unique within one listing and the same for the
// same listing every time.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zarvo {

inline constexpr size_t kMaxMcpToolNameBytes = 64;

// (server id, server name, tool name as the server lists it).
using McpToolTriple = std::tuple<std::string, std::string, std::string>;

// Letters lower-cased, digits kept, every other run of characters one '_',
// '_' trimmed at both ends; "tool" when nothing is left.
std::string sanitize_mcp_name_part(std::string_view text);
// SipHash-1-3 (zero key) of the bytes and 0xFF, hex, at least 8 digits.
std::string mcp_name_hash(std::string_view text);
// A name over 64 bytes: its head cut at a character boundary, trailing '_'
// removed, then "__" and the hash of the whole name.
std::string fit_mcp_tool_name(std::string name);
std::string mcp_model_tool_name(std::string_view server_name, std::string_view tool_name);
// Unique names for the triples in listing order: the first to form a name
// keeps it, later ones get hashed suffixes.
std::map<McpToolTriple, std::string> assign_mcp_model_tool_names(const std::vector<McpToolTriple>& triples);

}  // namespace zarvo
