// Finding, reading and checking the manifest of a plugin root. The manifest
// is read anew on every call; nothing is kept.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"
#include "plugins/plugin_manifest_records.h"

namespace zarvo {

// The first of ".zarvo-plugin/plugin.json", ".quenda-plugin/plugin.json",
// ".codex-plugin/plugin.json" and "plugin.json" that is a regular file (links
// followed), or nothing.
std::optional<std::filesystem::path> find_plugin_manifest_path(const std::filesystem::path& root);

// The root's manifest, checked by `validate_plugin_manifest`; a blank name
// becomes the root folder's own name.
Result<RawQuendaPluginManifest> load_plugin_manifest(const std::filesystem::path& root);

// Reads a manifest's text (no file involved) under the manifest's reading
// rules; the failure text is the reader's.
Result<RawQuendaPluginManifest> parse_plugin_manifest_text(std::string_view text);

// The first failed check of the manifest, in the fixed order; `root` only
// resolves the plugin-relative paths.
Status validate_plugin_manifest(const std::filesystem::path& root, const RawQuendaPluginManifest& manifest);

// The home section's rules (the manifest's last check).
Status validate_plugin_home(const RawQuendaPluginManifest& manifest);

// The largest manifest read; no real manifest comes near it.
inline constexpr uint64_t kMaxPluginManifestBytes = uint64_t{1} << 20;

}  // namespace zarvo
