// A test home whose image route is an official service on 127.0.0.1, and the
// job views its workspace's jobs database holds: what the tests that drive
// `zarvo --headless` with media jobs start from and read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "media_runtime/media_job_db.h"
#include "media_jobs_db_at.h"
#include "media_runtime/media_job_writes.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// Writes the home's store with the image route at `base_url` (and the media
// library holding `library`, the settings `more_settings` besides); answers
// the active space's workspace.
inline std::filesystem::path write_image_route_home(TempEnv& env, const std::string& base_url,
                                                    const std::vector<MediaAssetRecord>& library = {},
                                                    const Json& more_settings = Json::object()) {
  AppStore store = initial_local_store();
  store_list<MediaAssetRecord>(store) = library;
  Json& settings = store_settings(store);
  settings["zarvo_official_base_url"] = base_url;
  settings["image_endpoint"] = base_url + "/zarvo/v1";
  settings["image_model"] = "gpt-image-1";
  for (const auto& [key, value] : more_settings.items()) settings[key] = value;
  std::filesystem::path workspace = active_space_workspace_root(settings, store.active_space_id).value();
  write_file(env.app_data() / "zarvo-state.json", record_text(store));
  return workspace;
}

// The job's view as the workspace's jobs database holds it; null when it
// cannot be read (yet).
inline Json stored_job_view(const std::filesystem::path& workspace, const std::string& id) {
  auto db = open_media_jobs_db_at(workspace / ".zarvo" / "media-runtime" / "media_jobs.sqlite");
  if (!db.ok()) return Json();
  return load_media_job_view(**db, id).value_or(Json());
}

}  // namespace zarvo::testing
