// The three material texts of a wander prompt: the digest of every card, the
// pre-read bundle of what the host can read about each, and the paths the
// model may read when the bundle is not enough. Reads files; writes nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// Line breaks made line feeds, lines trimmed, blank ones dropped, cut to `limit`.
std::string compact_text_lines(const std::string& text, size_t limit);
bool has_text_file_extension(const std::filesystem::path& path);

std::string wander_item_digest(const Json& card, size_t n);
// A card's root (and every file read for it) is read only when its real path
// lies inside one of `allowed_roots` (the workspace and the registered
// document folders): cards come from the page. Each file is opened beneath
// one of them and read from what was opened, so a name exchanged for a link
// meanwhile leads nowhere outside.
std::string wander_material_entry(const Json& card, size_t n, const std::vector<std::filesystem::path>& allowed_roots);
std::string wander_material_reference(const Json& card, size_t n);
// Each joined with a blank line.
std::string wander_items_text(const std::vector<Json>& cards);
std::string build_wander_material_bundle(const std::vector<Json>& cards,
                                         const std::vector<std::filesystem::path>& allowed_roots);
std::string build_wander_material_references(const std::vector<Json>& cards);

}  // namespace zarvo
