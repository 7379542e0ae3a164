// The index builds a run of the program began but did not end (it was
// killed, it crashed, or its exit stopped them): each build notes itself in
// "index_runs_due.json" of the knowledge index folder before its work and
// takes the note away once its work ended, so the next start finds what is
// still due.
#pragma once

#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/index_jobs.h"

namespace zarvo {

inline constexpr const char* kIndexRunsDueFileName = "index_runs_due.json";

// Adds the build to the notes (once); nothing when the index folder is gone.
Status note_index_run_begun(AppState& state, const KnowledgeIndexJob& job);
// Takes the build away from the notes; the file goes with the last one.
Status note_index_run_ended(AppState& state, const KnowledgeIndexJob& job);
// The builds noted and never ended, in the order they began; a missing or
// unreadable file notes none.
Result<std::vector<KnowledgeIndexJob>> interrupted_index_runs(AppState& state);

}  // namespace zarvo
