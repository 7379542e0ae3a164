// The skill catalog's turn: one recursive mutex for the process.
#include "skills/skill_catalog_turn.h"

namespace zarvo {

namespace {

std::recursive_mutex& catalog_turn() {
  static std::recursive_mutex* turn = new std::recursive_mutex();  // never destroyed: loads may run during exit
  return *turn;
}

}  // namespace

SkillCatalogTurn::SkillCatalogTurn() : held_(catalog_turn()) {}

}  // namespace zarvo
