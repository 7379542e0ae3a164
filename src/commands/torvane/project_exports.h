// The four exports of a content project: each finds the project under the
// store lock, builds its object, writes its files into the project's folder
// of its kind under the workspace's "torvane" folder, records the export in
// the project's metadata and answers the paths, the project and the object.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;
struct AppStore;
struct TorvaneProjectRecord;

// The first project of the runner state whose id is `id` byte for byte. The
// caller holds the store.
TorvaneProjectRecord* find_torvane_project(AppStore& store, const std::string& id);

// The writers, given the export folder held open beneath the workspace
// (review report, publish package, xhs package: the slug folder; media plan:
// the "media-plans" folder, the writer adds the slug folder). "Torvane project
// not found" for an unknown id; a link at a file's name is refused with the
// reason; a failed write answers its text and records nothing.
Result<Json> write_review_report_export(AppState& state, const std::string& project_id, const HeldFolder& folder);
Result<Json> write_publish_package_export(AppState& state, const std::string& project_id, const HeldFolder& folder);
Result<Json> write_xhs_package_export(AppState& state, const std::string& project_id, const HeldFolder& folder);
Result<Json> write_media_plan_export(AppState& state, const std::string& project_id,
                                     const HeldFolder& media_plans_folder);
// "torvane/media-plans" of the workspace, held open (made where missing).
Result<HeldFolder> held_media_plans_folder(AppState& state);

// The channels: "projectId" (a non-blank text, trimmed) names the project.
Result<Json> export_review_report(AppState& state, const Json& payload);
Result<Json> export_publish_package(AppState& state, const Json& payload);
Result<Json> export_xhs_package(AppState& state, const Json& payload);
Result<Json> handle_media_plan_export(AppState& state, const Json& payload);

// The payload's "projectId" trimmed, else "projectId is required".
Result<std::string> required_project_id(const Json& payload);

}  // namespace zarvo
