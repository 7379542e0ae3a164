// Install journals in the data folder, reached beneath its folder held open.
#include "skills/skill_install_journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <system_error>

#include "core/paths.h"
#include "helpers/held_folder.h"
#include "helpers/staging_paths.h"
#include "json/json_parse.h"
#include "json/json_write.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalPrefix = "install";
constexpr uint64_t kMaxJournalBytes = 1 << 20;

// The names of this process's journals, one entry for each journal naming it.
struct UnderWay {
  std::mutex mutex;
  std::vector<std::string> names;
};

UnderWay& under_way() {
  static UnderWay* names = new UnderWay();  // never destroyed: an install may end during exit
  return *names;
}

void forget_under_way(const std::vector<std::string>& names) {
  UnderWay& all = under_way();
  std::lock_guard lock(all.mutex);
  for (const std::string& name : names)
    if (auto it = std::find(all.names.begin(), all.names.end(), name); it != all.names.end()) all.names.erase(it);
}

// The journal folder held open; made (0700) with `make`.
Result<HeldFolder> journal_folder(bool make) {
  const fs::path root = skill_install_journal_root();
  if (make) ZARVO_TRY_STATUS(create_private_dirs(root));
  std::error_code ec;
  const fs::path real = fs::canonical(root, ec);
  if (ec) return Error{ec.message() + ": " + root.string(), ErrorKind::NotFound};
  return HeldFolder::open_real(real);
}

}  // namespace

fs::path skill_install_journal_root() { return app_data_dir() / "skill-installs"; }

SkillInstallJournal::SkillInstallJournal() : name_(staging_name(kJournalPrefix) + ".json") {}

SkillInstallJournal::~SkillInstallJournal() { forget_under_way(names_); }

Status SkillInstallJournal::add(const std::string& name) {
  auto folder = journal_folder(true);
  if (!folder.ok()) return Error{"failed to record the skills being installed: " + folder.error()};
  names_.push_back(name);
  Json names = Json::array();
  for (const std::string& one : names_) names.push_back(one);
  Status written = folder->write_file(name_, Json{{"names", std::move(names)}}.dump(), 0600, false);
  if (!written.ok()) {
    names_.pop_back();
    return Error{"failed to record the skills being installed: " + written.error()};
  }
  UnderWay& all = under_way();
  std::lock_guard lock(all.mutex);
  all.names.push_back(name);
  return {};
}

void SkillInstallJournal::settle() {
  if (names_.empty()) return;
  if (auto folder = journal_folder(false); folder.ok()) (void)folder->remove(name_);
  forget_under_way(names_);
  names_.clear();
}

std::vector<std::string> skills_being_installed() {
  UnderWay& all = under_way();
  std::lock_guard lock(all.mutex);
  return all.names;
}

LeftSkillInstalls left_skill_installs() {
  LeftSkillInstalls out;
  auto folder = journal_folder(false);
  if (!folder.ok()) return out;
  auto entries = folder->entries();
  if (!entries.ok()) return out;
  for (const FolderEntry& entry : *entries) {
    // A journal, or the temporary of a write the kill cut short.
    if (!S_ISREG(entry.info.st_mode) || !is_stale_staging_entry(entry.name, entry.info, {kJournalPrefix})) continue;
    out.files.push_back(entry.name);
    if (!entry.name.ends_with(".json")) continue;
    auto text = folder->read_file(entry.name, kMaxJournalBytes);
    if (!text.ok() || !*text) continue;
    auto journal = parse_bounded_json(**text);
    if (!journal.ok() || !journal->is_object()) continue;
    auto names = journal->find("names");
    if (names == journal->end() || !names->is_array()) continue;
    for (const Json& name : *names)
      if (name.is_string()) out.names.push_back(name.get<std::string>());
  }
  return out;
}

void settle_left_skill_installs(const LeftSkillInstalls& left) {
  auto folder = journal_folder(false);
  if (!folder.ok()) return;
  for (const std::string& name : left.files) (void)folder->remove(name);
}

}  // namespace zarvo
