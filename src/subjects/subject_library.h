// The subject library's two homes: the catalog files of the workspace's
// library folder ("catalog.json" and "categories.json") and the store's working
// copy (`subjects`, `categories`). Every writer of the library holds the
// library lock from its reload to its store replacement.
#pragma once

#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "records/subject_records.h"

namespace zarvo {

struct SubjectLibrarySnapshot {
  std::vector<SubjectCategory> categories;
  std::vector<SubjectRecord> subjects;
};

// Held by each writer of the subject library, one at a time.
std::unique_lock<std::mutex> lock_subject_library();
// The lock of `lock_subject_library`, taken by the caller of a writer that
// asks for it.
using SubjectLibraryHeld = std::unique_lock<std::mutex>;

// Fills the store's two lists from the active space's catalog files while both
// are empty; a store that holds any subject or category is left as it is.
Status load_subjects_catalog(AppState& state);

// Writes "categories.json", then "catalog.json", of the library folder held
// (and a folder for each subject whose id is a plain folder name).
Status write_subject_catalog_files(const HeldFolder& library, const std::vector<SubjectCategory>& categories,
                                   const std::vector<SubjectRecord>& subjects);

// Copies of the store's categories and subjects, in order.
Result<SubjectLibrarySnapshot> snapshot_store_subjects(const AppState& state);
// Replaces the store's two lists (then prunes and schedules a save).
Status replace_store_subjects(AppState& state, std::vector<SubjectCategory> categories,
                              std::vector<SubjectRecord> subjects);

}  // namespace zarvo
