// The plugin the plugin tests install: "writer", with a home section, one
// skill, two MCP servers (a stdio one whose command lies in the plugin) and
// a program file; and ZIP archives written by the tests with libzip.
#pragma once

#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_env.h"

namespace zarvo::testing {

inline const char kWriterManifest[] = R"({
  "name": "writer",
  "description": "Writing helpers",
  "permissions": {"capabilities": ["ui.home", "media.read", "ai.skill", "mcp.server"]},
  "interface": {"displayName": "Writer"},
  "home": {
    "widgets": [
      {"id": "late", "title": "Late", "kind": "list", "source": "media.recent", "order": 5, "limit": 50},
      {"id": "early", "title": "Early", "kind": "metric", "source": "media.count", "order": -1},
      {"id": "plain", "title": "Plain", "kind": "prompt", "limit": 0}
    ],
    "quickActions": [
      {"id": "b", "label": "B", "order": 2},
      {"id": "a", "label": "A"}
    ]
  }
})";

inline const char kWriterServers[] = R"({"mcpServers": {
  "b": {"transport": "http", "url": "http://127.0.0.1:9/mcp", "enabled": "false", "env": {"N": 3}},
  "a": {"command": "./bin/server", "args": ["./data", 3, "--port=1"], "env": {"TOKEN_NAME": "x"},
        "oauth": {"zarvo": {"policy": "ask"}}}
}})";

// Writes the writer plugin's files into `root` (the manifest at
// ".zarvo-plugin/plugin.json"); `version` set when not empty.
inline void write_writer_plugin(const std::filesystem::path& root, const std::string& version = "") {
  std::string manifest = kWriterManifest;
  if (!version.empty()) manifest.insert(1, "\"version\": \"" + version + "\",");
  write_file(root / ".zarvo-plugin" / "plugin.json", manifest);
  write_file(root / "skills" / "outline" / "SKILL.md", "---\nname: outline\ndescription: Outlines a text\n---\nBody\n");
  write_file(root / "mcp.json", kWriterServers);
  write_file(root / "bin" / "server", "#!/bin/sh\necho should never run\n");
}

struct ZipEntry {
  std::string name;
  std::string content;
  bool folder = false;
  // Marks the entry as a Unix symbolic link in its attributes.
  bool link = false;
};

inline bool write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const ZipEntry& entry : entries) {
    zip_int64_t index;
    if (entry.folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      char* copy = static_cast<char*>(malloc(entry.content.size() + 1));
      memcpy(copy, entry.content.data(), entry.content.size());
      zip_source_t* source = zip_source_buffer(archive, copy, entry.content.size(), 1);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    }
    if (index < 0) {
      zip_discard(archive);
      return false;
    }
    if (entry.link) zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
  }
  return zip_close(archive) == 0;
}

// The writer plugin's files as archive entries under `top` ("" for none).
inline std::vector<ZipEntry> writer_zip_entries(const std::string& top) {
  std::string prefix = top.empty() ? "" : top + "/";
  return {{prefix + ".zarvo-plugin/plugin.json", kWriterManifest},
          {prefix + "skills/outline/SKILL.md", "---\nname: outline\ndescription: Outlines a text\n---\nBody\n"},
          {prefix + "mcp.json", kWriterServers},
          {prefix + "bin/server", "#!/bin/sh\n"}};
}

}  // namespace zarvo::testing
