// Finding the earlier desktop build's database "zarvo.db": among the folders
// that build kept its data in, the candidate with the most rows in its main
// tables wins. Detection only reads.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace zarvo {

// In order: "<profile>/Library/Application Support/<product>/zarvo.db", then
// "<roaming>/<product>/zarvo.db", each for the products "pelvora-desktop",
// "zarvo-desktop" and "Electron". A folder that is unknown leaves its three
// candidates out.
std::vector<std::filesystem::path> legacy_db_candidates(const std::optional<std::filesystem::path>& profile,
                                                        const std::optional<std::filesystem::path>& roaming);

// The candidate whose five scored tables hold the most rows (earlier wins a
// tie); none when no candidate holds a row.
std::optional<std::filesystem::path> choose_legacy_db(const std::vector<std::filesystem::path>& candidates);

// choose_legacy_db over the candidates of the home folder and the config
// folder ($XDG_CONFIG_HOME, default ~/.config).
std::optional<std::filesystem::path> detect_legacy_data();

}  // namespace zarvo
