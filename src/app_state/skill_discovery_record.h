// What the last skills listing saw: the catalog's fingerprints joined with the
// skill folders' fingerprint, and how many skills there were.
#pragma once

#include <cstdint>
#include <string>

namespace zarvo {

struct SkillDiscoveryRecord {
  std::string key;
  std::string folder_fingerprint;
  uint64_t skill_count = 0;

  bool operator==(const SkillDiscoveryRecord&) const = default;
};

}  // namespace zarvo
