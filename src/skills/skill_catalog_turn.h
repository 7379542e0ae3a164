// The one turn at the skill catalog. A catalog load copies the stored skill
// list, reads the folders and puts its merge back; a space switch hands the
// workspace skills over to the space it enters, points the workspace root
// there and loads the catalog again. Interleaved, a load puts back what it
// read before the other's change (an install's skills stored off come back
// on, a space's workspace skills land in the other space), so each takes the
// turn for its whole change.
#pragma once

#include <mutex>

namespace zarvo {

// Held from construction to destruction, process-wide; the thread that holds
// it may take it again (a switch's own load).
class SkillCatalogTurn {
 public:
  SkillCatalogTurn();
  SkillCatalogTurn(const SkillCatalogTurn&) = delete;
  SkillCatalogTurn& operator=(const SkillCatalogTurn&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> held_;
};

}  // namespace zarvo
