// Forming the model-facing names of MCP tools.
#include "mcp/mcp_tool_names.h"

#include <cstdio>
#include <set>

#include "helpers/siphash13.h"

namespace zarvo {

std::string sanitize_mcp_name_part(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
      else if (out.empty() || out.back() != '_') out.push_back('_');
      continue;
    }
    // One non-ASCII character (or a stray byte) becomes one '_'.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    if (out.empty() || out.back() != '_') out.push_back('_');
  }
  const size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return "tool";
  const size_t last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

std::string mcp_name_hash(std::string_view text) {
  SipHash13 hash;
  hash.write(text);
  hash.write(std::string_view("\xFF", 1));
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%08llx", static_cast<unsigned long long>(hash.finish()));
  return buffer;
}

std::string fit_mcp_tool_name(std::string name) {
  if (name.size() <= kMaxMcpToolNameBytes) return name;
  const std::string suffix = "__" + mcp_name_hash(name);
  size_t keep = kMaxMcpToolNameBytes - suffix.size();
  // Back up to a character boundary.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string prefix = name.substr(0, keep);
  while (!prefix.empty() && prefix.back() == '_') prefix.pop_back();
  return prefix + suffix;
}

std::string mcp_model_tool_name(std::string_view server_name, std::string_view tool_name) {
  return fit_mcp_tool_name("mcp__" + sanitize_mcp_name_part(server_name) + "__" + sanitize_mcp_name_part(tool_name));
}

namespace {

std::string without_trailing_underscores(std::string text) {
  while (!text.empty() && text.back() == '_') text.pop_back();
  return text;
}

}  // namespace

std::map<McpToolTriple, std::string> assign_mcp_model_tool_names(const std::vector<McpToolTriple>& triples) {
  std::map<McpToolTriple, std::string> names;
  std::set<std::string> taken;
  for (const McpToolTriple& triple : triples) {
    const auto& [server_id, server_name, tool_name] = triple;
    const std::string base = mcp_model_tool_name(server_name, tool_name);
    std::string candidate = base;
    if (taken.contains(candidate)) {
      candidate = fit_mcp_tool_name(without_trailing_underscores(base) + "__" +
                                    mcp_name_hash(server_id + ":" + server_name + ":" + tool_name));
    }
    // Further candidates count up until one is free, so the name is unique.
    for (size_t n = taken.size(); taken.contains(candidate); ++n) {
      candidate = fit_mcp_tool_name(without_trailing_underscores(base) + "__" +
                                    mcp_name_hash(server_id + ":" + std::to_string(n)));
    }
    taken.insert(candidate);
    names[triple] = candidate;
  }
  return names;
}

}  // namespace zarvo
