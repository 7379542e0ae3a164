// Finding the earlier desktop build's database.
#include "legacy_import/legacy_data_detection.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "core/paths.h"
#include "legacy_import/legacy_db_reader.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kProducts = {"pelvora-desktop", "zarvo-desktop", "Electron"};
constexpr std::array<std::string_view, 5> kScoredTables = {"chat_sessions", "chat_messages", "archive_profiles",
                                                           "archive_samples", "settings"};

}  // namespace

std::vector<fs::path> legacy_db_candidates(const std::optional<fs::path>& profile,
                                           const std::optional<fs::path>& roaming) {
  std::vector<fs::path> candidates;
  if (profile)
    for (std::string_view product : kProducts)
      candidates.push_back(*profile / "Library" / "Application Support" / product / "zarvo.db");
  if (roaming)
    for (std::string_view product : kProducts) candidates.push_back(*roaming / product / "zarvo.db");
  return candidates;
}

std::optional<fs::path> choose_legacy_db(const std::vector<fs::path>& candidates) {
  std::optional<fs::path> chosen;
  int64_t best = 0;
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) continue;
    int64_t score = sum_legacy_rows(candidate, kScoredTables);
    if (score <= 0) continue;
    if (!chosen || score > best) {
      chosen = candidate;
      best = score;
    }
  }
  return chosen;
}

std::optional<fs::path> detect_legacy_data() {
  std::optional<fs::path> profile;
  if (fs::path home = home_dir(); !home.empty()) profile = home;
  std::optional<fs::path> roaming;
  if (fs::path config = config_home_dir(); !config.empty()) roaming = config;
  return choose_legacy_db(legacy_db_candidates(profile, roaming));
}

}  // namespace zarvo
