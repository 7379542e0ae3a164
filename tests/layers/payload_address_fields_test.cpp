// Every payload field a channel or tool reads whose value may be an address
// is a row of CONTRIBUTING's table of outbound addresses ("Child processes
// and the network"), or is listed below with why the app sends nothing to
// it. This check walks src/ for the payload readers: the bodies of channels
// and tools (src/commands, src/tools, src/chat), the request records they
// read payloads with, the readers of a turn's model config, and anywhere a
// member is read from a value named as a payload, config, options, input or
// provider (so nested fields under "modelConfig", "provider" or "options"
// count); the tool schemas are among them. Each field name read there that
// names an address (url, uri, endpoint, base, host, server, registry,
// repository or source) must have its entry here, each entry's rows must
// stand in the table, and no entry outlives its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "layers/source_text.h"

namespace zarvo {
namespace {

using testing::source_files;
using testing::SourceFile;

// A field, and where its value goes: the rows of the address table it
// belongs to (each a text of the row's first cell, ";" between rows), or why
// the app sends no request to it.
struct Field {
  const char* name;
  const char* rows;
  const char* why_no_request;
};

const std::vector<Field> kFields = {
    // Addresses the app requests.
    {"url", "web.fetch; an MCP server over HTTP or SSE; a skill repository; a note's page and media", ""},
    {"baseURL", "a turn's model", ""},
    {"baseUrl", "a turn's model", ""},
    {"base_url", "a turn's model", ""},
    {"sourceUrl", "a note's page and media", ""},
    {"sourceLink", "a note's page and media", ""},
    {"coverUrl", "a note's page and media", ""},
    {"imageUrls", "a note's page and media", ""},
    {"videoUrl", "a note's page and media", ""},
    {"thumbnailUrl", "a note's page and media", ""},
    {"avatarUrl", "a note's page and media", ""},
    {"authorAvatarUrl", "a note's page and media", ""},
    {"dataUrl", "", "an inline data URL: the bytes are in the text, nothing is fetched"},
    {"server", "an MCP server over HTTP or SSE", ""},
    {"servers", "an MCP server over HTTP or SSE", ""},
    {"mcpServers", "an MCP server over HTTP or SSE", ""},
    // Read, never requested.
    {"authorUrl", "", "a note author's page, kept as a link the person opens"},
    {"authorProfileUrl", "", "a note author's page, kept as a link the person opens"},
    {"sourceDomain", "", "a captured page's host name, kept as its label"},
    {"fileUrl", "", "the official service's answer to an upload: where it keeps the file"},
    {"file_url", "", "the official service's answer to an upload: where it keeps the file"},
    {"endpoint", "", "an official call record's path, shown in the account's usage"},
    {"host", "", "the daemon's own listening address, 127.0.0.1 only"},
    {"api_endpoint", "", "a setting of the person's, read from the settings, not a payload"},
    {"video_analysis_endpoint", "", "a setting of the person's, read from the settings, not a payload"},
    {"serverId", "", "names a stored MCP server by id"},
    {"source", "", "names where an item came from (a kind or a stored id), never an address"},
    {"sourceId", "", "names a configured model source or a knowledge source by id"},
    {"knowledgeSourceId", "", "names a knowledge source by id"},
    {"documentSources", "", "names the workspace's document folders"},
    {"sourcePath", "", "a file of the workspace, opened inside it"},
    {"sourceTaskId", "", "names a task by id"},
    {"sourceUpdatedAt", "", "a time stamp"},
    {"deleteSource", "", "a switch"},
    {"resource", "", "names a kind of resource of the legacy tool forms"},
    {"audioBase64", "", "inline bytes"},
    {"dataBase64", "", "inline bytes"},
    {"baseImage", "", "names a picture of the workspace"},
    {"baseSha256", "", "a digest"},
    {"localhost", "", "a host name a text is compared with"},
    {"sourceSurface", "", "names the view a task was started from"},
};

bool is_word_byte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool names_an_address(std::string_view name) {
  const std::string l = lower(name);
  for (const char* part : {"url", "uri", "endpoint", "base", "host", "server", "registry", "repository", "source"})
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// The text of a call's arguments from just after its "(" to its ")".
std::string_view call_arguments(std::string_view code, size_t open) {
  int depth = 1;
  size_t i = open;
  for (; i < code.size() && depth > 0 && i - open < 400; ++i) {
    if (code[i] == '(') ++depth;
    else if (code[i] == ')') --depth;
  }
  return code.substr(open, i - open);
}

// The identifier-like string literals of a text.
std::vector<std::string> literal_names(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    const size_t end = text.find('"', i + 1);
    if (end == std::string_view::npos) break;
    std::string_view inner = text.substr(i + 1, end - i - 1);
    const bool plain = !inner.empty() && !std::isdigit(static_cast<unsigned char>(inner[0])) &&
                       std::all_of(inner.begin(), inner.end(), is_word_byte);
    if (plain) out.emplace_back(inner);
    i = end;
  }
  return out;
}

// Readers that take a member's name: the JSON helpers, the record fields,
// the command tool's option sources and the schema rows.
const std::vector<std::string> kReaders = {"field",
                                           "json_non_empty_string",
                                           "json_text_member",
                                           "find_member",
                                           "first_member",
                                           "first_text",
                                           "first_payload_text",
                                           "payload_text",
                                           "option_text",
                                           "request_text",
                                           "optional_text",
                                           "bridge_payload_text",
                                           "json_str_camel_or_snake",
                                           "json_bool_member",
                                           "string_member",
                                           "first_text_member",
                                           "text",
                                           "value",
                                           "find",
                                           "contains",
                                           "at",
                                           "string_row",
                                           "enum_row",
                                           "object_row",
                                           "open_object_row",
                                           "array_row",
                                           "integer_row",
                                           "boolean_row",
                                           "number_row",
                                           "string_array_row"};

// Whether a value this name holds is a payload or a part of one.
bool names_a_payload(std::string_view variable) {
  const std::string l = lower(variable);
  for (const char* part : {"payload", "config", "options", "input", "args", "provider"})
    if (l.find(part) != std::string::npos) return true;
  return false;
}

bool reads_payloads_throughout(const std::string& relative) {
  const std::string file = std::filesystem::path(relative).filename().string();
  return relative.starts_with("commands/") || relative.starts_with("tools/") || relative.starts_with("chat/") ||
         file.find("_payload") != std::string::npos || file.find("request_records") != std::string::npos ||
         file.find("input_records") != std::string::npos || relative == "llm_transport/turn_model_settings.cpp" ||
         relative == "ai_model_manager/route_resolution.cpp";
}

// The value a reader call reads from: the receiver of a member call
// ("payload.find(" gives "payload") or the first argument.
std::string read_from(std::string_view code, size_t name_start, std::string_view arguments) {
  size_t i = name_start;
  if (i >= 1 && code[i - 1] == '.') i -= 1;
  else if (i >= 2 && code[i - 2] == '-' && code[i - 1] == '>') i -= 2;
  else i = std::string_view::npos;
  if (i != std::string_view::npos) {
    size_t end = i;
    while (i > 0 && is_word_byte(code[i - 1])) --i;
    return std::string(code.substr(i, end - i));
  }
  size_t a = 0;
  while (a < arguments.size() && (arguments[a] == ' ' || arguments[a] == '*' || arguments[a] == '&')) ++a;
  size_t b = a;
  while (b < arguments.size() && is_word_byte(arguments[b])) ++b;
  return std::string(arguments.substr(a, b - a));
}

// Every address-naming field each file reads from a payload.
std::map<std::string, std::set<std::string>> address_fields_read(const std::vector<SourceFile>& files) {
  std::map<std::string, std::set<std::string>> found;
  for (const SourceFile& file : files) {
    const bool throughout = reads_payloads_throughout(file.relative);
    std::string_view code = file.code;
    for (size_t i = 0; i < code.size(); ++i) {
      if (code[i] != '(' || i == 0 || !is_word_byte(code[i - 1])) continue;
      size_t start = i;
      while (start > 0 && is_word_byte(code[start - 1])) --start;
      const std::string name(code.substr(start, i - start));
      if (std::find(kReaders.begin(), kReaders.end(), name) == kReaders.end()) continue;
      const std::string_view arguments = call_arguments(code, i + 1);
      if (!throughout && !names_a_payload(read_from(code, start, arguments))) continue;
      for (const std::string& literal : literal_names(arguments))
        if (names_an_address(literal)) found[literal].insert(file.relative);
    }
  }
  return found;
}

std::string contributing_address_table() {
  std::ifstream in(std::filesystem::path(ZARVO_SOURCE_DIR) / "CONTRIBUTING.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t head = all.find("| request | where the address can come from |");
  if (head == std::string::npos) return "";
  size_t end = head;
  while (true) {
    const size_t next = all.find('\n', end);
    if (next == std::string::npos || next + 1 >= all.size() || all.compare(next + 1, 3, "  |") != 0) {
      end = next == std::string::npos ? all.size() : next;
      break;
    }
    end = next + 1;
  }
  return all.substr(head, end - head);
}

std::vector<std::string> rows_of(const Field& field) {
  std::vector<std::string> rows;
  std::string_view text = field.rows;
  while (!text.empty()) {
    const size_t semi = text.find(';');
    std::string_view row = text.substr(0, semi);
    while (!row.empty() && row.front() == ' ') row.remove_prefix(1);
    while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
    if (!row.empty()) rows.emplace_back(row);
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  return rows;
}

TEST(PayloadAddressFields, EveryAddressFieldReadIsARowOfTheTable) {
  const std::vector<SourceFile> files = source_files();
  ASSERT_GT(files.size(), 100u);
  const auto found = address_fields_read(files);
  std::map<std::string, const Field*> listed;
  for (const Field& field : kFields) EXPECT_TRUE(listed.emplace(field.name, &field).second) << field.name;
  for (const auto& [name, where] : found) {
    std::string files_text;
    for (const std::string& file : where) files_text += " " + file;
    EXPECT_TRUE(listed.contains(name)) << "\"" << name << "\" is read from a payload in" << files_text
                                       << ": give it its row in CONTRIBUTING's address table and an entry here";
  }
  for (const Field& field : kFields) EXPECT_TRUE(found.contains(field.name)) << field.name << " is no longer read";

  const std::string table = contributing_address_table();
  ASSERT_FALSE(table.empty()) << "CONTRIBUTING's address table is not found";
  for (const Field& field : kFields) {
    const std::vector<std::string> rows = rows_of(field);
    EXPECT_NE(rows.empty(), std::string_view(field.why_no_request).empty())
        << field.name << ": give its rows or why nothing is requested, one of them";
    for (const std::string& row : rows) {
      EXPECT_NE(table.find("| " + row), std::string::npos) << field.name << ": the table has no row \"" << row << "\"";
    }
  }
}

// The walk sees the reading forms it must.
TEST(PayloadAddressFields, TheWalkFindsEachForm) {
  const std::vector<SourceFile> files = {
      {"commands/x/a.cpp", "auto u = json_non_empty_string(payload, \"webhookUrl\");"},
      {"commands/x/b.cpp", "constexpr SchemaRow k[] = {string_row(\"registryUrl\", \"The registry.\")};"},
      {"voice/c.cpp", "auto e = first_payload_text(config, {\"gatewayEndpoint\", \"apiKey\"});"},
      {"voice/d.cpp", "auto e = provider_options.find(\"proxyHost\");"},
      {"voice/e.cpp", "auto e = settings.find(\"storedHost\"); auto f = text.find(\"/\");"},
      {"records/f_payload.h", "field(\"repositoryUrl\", &Self::repository)"},
  };
  const auto found = address_fields_read(files);
  std::set<std::string> names;
  for (const auto& [name, where] : found) names.insert(name);
  EXPECT_EQ(names,
            (std::set<std::string>{"gatewayEndpoint", "proxyHost", "registryUrl", "repositoryUrl", "webhookUrl"}));
}

}  // namespace
}  // namespace zarvo
