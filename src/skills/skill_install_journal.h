// The skills an install moved into place, kept in the data folder from
// before the first one is moved until the catalog has stored them switched
// off on the disk. A run killed in between leaves its journal, and the next
// catalog load (the start's) stores those skills off, as an answered
// install leaves them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

// The data folder's folder of install journals.
std::filesystem::path skill_install_journal_root();

// One install's journal: "<root>/install-<pid>-<ms>-<n>.json", written
// first by `add`; the folder is reached beneath its descriptor.
class SkillInstallJournal {
 public:
  SkillInstallJournal();
  // Its names are no longer under way; the file stays when it was not settled.
  ~SkillInstallJournal();
  SkillInstallJournal(const SkillInstallJournal&) = delete;
  SkillInstallJournal& operator=(const SkillInstallJournal&) = delete;

  // The name joins the journal, written (0600, through a temporary) before
  // the call returns, and is under way in this process from then on.
  Status add(const std::string& name);
  const std::vector<std::string>& names() const { return names_; }
  // The journal goes: its skills are stored off on the disk.
  void settle();

 private:
  std::string name_;
  std::vector<std::string> names_;
};

// The names the journals of this process's installs hold now: skills moved
// in, or about to be, that the install's own reload has not stored off yet.
std::vector<std::string> skills_being_installed();

// The journals of installs that no longer run (killed before they
// answered) and the skill names they hold.
struct LeftSkillInstalls {
  std::vector<std::string> files;
  std::vector<std::string> names;
};
LeftSkillInstalls left_skill_installs();
// Those journals go: their skills are stored off on the disk.
void settle_left_skill_installs(const LeftSkillInstalls& left);

}  // namespace zarvo
