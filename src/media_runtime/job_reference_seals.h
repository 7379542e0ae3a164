// The local files a stored media job may read. The job's request lies in the
// workspace's job database, where the agent's commands write, so a path in it
// is taken as a place inside the workspace (`record_path_inside`, leading
// nowhere outside it) unless the app sealed it when the job was made:
// a file outside that the creation's gate admitted (the person's pick in the
// window's file scope, a chat attachment) is kept beside a tag that only this
// user's key makes, and only that file is read again on a run or a retry.
#pragma once

#include "app_state/app_state.h"
#include "json/json_write.h"
#include "media_providers/reference_media.h"

namespace zarvo {

// The request member that keeps the seals: the path text to its tag.
inline constexpr const char* kJobReferenceSealsMember = "localReferenceSeals";

// Seals, in `request`, every local path it names outside the workspace that
// `creation_gate` admits now; seals handed in with the request are dropped.
void seal_job_references(AppState& state, Json& request, const ReferenceFileGate& creation_gate);

// The gate a run of the job whose stored request is `request` reads its
// local references through: a place inside the workspace whose real place
// lies in it (a link toward a file outside leads nowhere); outside, only a
// path sealed at creation; either still admitted by the file confinement.
ReferenceFileGate job_reference_gate(AppState& state, const Json& request);

}  // namespace zarvo
