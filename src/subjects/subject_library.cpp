// Loading, writing and replacing the subject library.
#include "subjects/subject_library.h"

#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/folder_files.h"
#include "helpers/subject_rules.h"
#include "workspace/catalog_files.h"

namespace zarvo {

namespace fs = std::filesystem;

std::unique_lock<std::mutex> lock_subject_library() {
  static std::mutex library_mutex;
  return std::unique_lock<std::mutex>(library_mutex);
}

Status load_subjects_catalog(AppState& state) {
  ZARVO_TRY_ASSIGN(bool filled, with_store(state, [](const AppStore& store) {
                     return !store_list<SubjectRecord>(store).empty() || !store_list<SubjectCategory>(store).empty();
                   }));
  if (filled) return ok_status();
  // Read beneath the held root: a link in place of the library or of its
  // catalog files is read as no catalog, never followed.
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  const HeldFolder dir = held_subfolder(root, subjects_catalog_name(root));
  auto categories = read_categories_file(dir);
  auto subjects = read_subjects_catalog_file(dir);
  ZARVO_TRY_STATUS(change_store(state, [&](AppStore& store) {
    auto& stored_subjects = store_list<SubjectRecord>(store);
    auto& stored_categories = store_list<SubjectCategory>(store);
    if (stored_subjects.empty() && stored_categories.empty()) {
      stored_subjects = std::move(subjects);
      stored_categories = std::move(categories);
    }
    return true;
  }));
  return ok_status();
}

Status write_subject_catalog_files(const HeldFolder& library, const std::vector<SubjectCategory>& categories,
                                   const std::vector<SubjectRecord>& subjects) {
  for (const auto& s : subjects) {
    if (!is_plain_folder_name(s.id)) continue;
    // A subject's folder made beneath the library; a link in its place is
    // left alone here (nothing is written through it) and refused by what
    // writes or removes that subject's files.
    Result<bool> made = library.make_folder(s.id);
    if (!made.ok() && made.error_kind() != ErrorKind::Refused) return std::move(made).take_error();
  }
  Json category_list = Json::array();
  for (const auto& c : categories)
    category_list.push_back(
        Json{{"createdAt", c.created_at}, {"id", c.id}, {"name", c.name}, {"updatedAt", c.updated_at}});
  ZARVO_TRY_STATUS(
      library.write_file("categories.json", json_pretty_text(Json{{"categories", std::move(category_list)}})));
  Json subject_list = Json::array();
  for (const auto& s : subjects) subject_list.push_back(subject_catalog_entry(s));
  return library.write_file("catalog.json", json_pretty_text(Json{{"subjects", std::move(subject_list)}}));
}

Result<SubjectLibrarySnapshot> snapshot_store_subjects(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    return SubjectLibrarySnapshot{store_list<SubjectCategory>(store), store_list<SubjectRecord>(store)};
  });
}

Status replace_store_subjects(AppState& state, std::vector<SubjectCategory> categories,
                              std::vector<SubjectRecord> subjects) {
  ZARVO_TRY_STATUS(change_store(state, [&](AppStore& store) {
    store_list<SubjectCategory>(store) = std::move(categories);
    store_list<SubjectRecord>(store) = std::move(subjects);
    return true;
  }));
  return ok_status();
}

}  // namespace zarvo
