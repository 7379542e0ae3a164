// The four exports of a content project.
#include "commands/torvane/project_exports.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/torvane/media_plan.h"
#include "commands/torvane/project_outputs.h"
#include "commands/torvane/publish_package.h"
#include "commands/torvane/review_report.h"
#include "commands/torvane/xhs_package.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

// One file of an export: the key its path goes under, its name, its text.
struct ExportFile {
  std::string_view key;
  std::string_view name;
  std::string text;
};

struct ExportKind {
  std::string_view metadata_key;
  std::string_view schema;
  std::string_view object_key;
  // The writer adds the slug folder to the folder it is given.
  bool adds_slug_folder = false;
  Json (*build)(const TorvaneProjectRecord&);
  std::vector<ExportFile> (*files)(const Json& object, const TorvaneProjectRecord& project);
};

std::vector<ExportFile> review_report_files(const Json& report, const TorvaneProjectRecord&) {
  return {{"jsonPath", "review-report.json", json_pretty_text(report)},
          {"markdownPath", "review-report.md", render_torvane_review_report_markdown(report)}};
}

std::vector<ExportFile> publish_package_files(const Json& package, const TorvaneProjectRecord&) {
  return {{"jsonPath", "publish-package.json", json_pretty_text(package)},
          {"markdownPath", "publish-package.md", render_publish_package_markdown(package)},
          {"coverBriefPath", "cover-brief.md", render_cover_brief_markdown(package)}};
}

std::vector<ExportFile> xhs_package_files(const Json& package, const TorvaneProjectRecord&) {
  return {{"jsonPath", "xhs-package.json", json_pretty_text(package)},
          {"markdownPath", "xhs-package.md", render_xhs_package_markdown(package)},
          {"layoutPath", "carousel-layout.json",
           json_pretty_text(first_present_or(package, {"carouselLayout"}, nullptr))},
          {"imageManifestPath", "image-manifest.json",
           json_pretty_text(first_present_or(package, {"imageAssets"}, nullptr))}};
}

std::vector<ExportFile> media_plan_files(const Json& plan, const TorvaneProjectRecord& project) {
  const std::vector<RoughCutEntry> entries = collect_rough_cut_entries(plan);
  return {{"path", "media-plan.json", json_pretty_text(plan)},
          {"concatPath", "rough-cut.ffconcat", build_ffconcat_text(entries)},
          {"readmePath", "README.md", build_media_plan_readme(project.id, entries.size())}};
}

constexpr ExportKind kReviewReport{"reviewReportExports",       kReviewReportSchema, "report", false,
                                   build_torvane_review_report, review_report_files};
constexpr ExportKind kPublishPackage{"publishPackageExports", kPublishPackageSchema, "package", false,
                                     build_publish_package,   publish_package_files};
constexpr ExportKind kXhsPackage{"xhsPackageExports", kXhsPackageSchema, "package", false,
                                 build_xhs_package,   xhs_package_files};
constexpr ExportKind kMediaPlan{"mediaPlanExports", kMediaPlanSchema, "plan", true, build_media_plan, media_plan_files};

// A link at the name of a file an export writes is refused with the reason,
// never written through or replaced.
Status refuse_links_at(const HeldFolder& folder, const std::vector<ExportFile>& files) {
  for (const ExportFile& file : files) {
    std::optional<struct stat> info = folder.entry(std::filesystem::path(file.name));
    if (info && S_ISLNK(info->st_mode)) return link_in_place_refusal(folder.shown(std::filesystem::path(file.name)));
  }
  return ok_status();
}

// Builds, writes and records one export, all in one hold of the store lock
// so that the project cannot change between what is written and what is
// recorded.
Result<Json> write_project_export(AppState& state, const std::string& project_id, const HeldFolder& folder,
                                  const ExportKind& kind) {
  Result<Result<Json>> outcome = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    TorvaneProjectRecord* project = find_torvane_project(store, project_id);
    if (!project) return {Error{"Torvane project not found", ErrorKind::NotFound}, false};
    Json object = kind.build(*project);
    HeldFolder package_folder = folder;
    if (kind.adds_slug_folder) {
      auto made = folder.folder(project_folder_slug(project->id), true);
      if (!made) return {std::move(made).take_error(), false};
      package_folder = std::move(made).value();
    }
    const std::vector<ExportFile> files = kind.files(object, *project);
    if (Status clear = refuse_links_at(package_folder, files); !clear) return {std::move(clear).take_error(), false};
    Json entry = Json::object();
    for (const ExportFile& file : files) {
      const std::filesystem::path name(file.name);
      if (Status written = package_folder.write_file(name, file.text); !written)
        return {std::move(written).take_error(), false};
      entry[std::string(file.key)] = package_folder.shown(name).string();
    }
    const std::string created_at = now_millis_text();
    entry["packagePath"] = package_folder.path().string();
    Json answer = entry;
    entry["schema"] = kind.schema;
    entry["createdAt"] = created_at;

    Json metadata = project->metadata.is_object() ? project->metadata : Json::object();
    Json& list = metadata[std::string(kind.metadata_key)];
    if (!list.is_array()) list = Json::array();
    list.push_back(std::move(entry));
    project->metadata = std::move(metadata);
    project->updated_at = created_at;

    answer["success"] = true;
    answer["project"] = record_to_value(*project);
    answer[std::string(kind.object_key)] = std::move(object);
    return {std::move(answer), true};
  });
  if (!outcome) return std::move(outcome).take_error();
  return std::move(*outcome);
}

// The slug folder of an export kind, made where missing beneath the held
// workspace root (a slug is one plain name).
Result<HeldFolder> prepare_export_folder(AppState& state, const std::string& project_id, std::string_view kind_folder) {
  ZARVO_TRY_ASSIGN(HeldFolder kind, held_workspace_folder(state, std::filesystem::path("torvane") / kind_folder));
  return kind.folder(project_folder_slug(project_id), true);
}

// Whether the store holds the project: no folder is made for an id it does not.
Status check_project_known(const AppState& state, const std::string& project_id) {
  ZARVO_TRY_ASSIGN(bool known, with_store(state, [&](const AppStore& store) {
                     const auto& projects = store_torvane_state(store).projects;
                     return std::any_of(projects.begin(), projects.end(),
                                        [&](const TorvaneProjectRecord& project) { return project.id == project_id; });
                   }));
  if (!known) return make_error("Torvane project not found", ErrorKind::NotFound);
  return ok_status();
}

Result<Json> prepared_export(AppState& state, const Json& payload, std::string_view kind_folder,
                             Result<Json> (*writer)(AppState&, const std::string&, const HeldFolder&)) {
  ZARVO_TRY_ASSIGN(std::string project_id, required_project_id(payload));
  ZARVO_TRY_STATUS(check_project_known(state, project_id));
  ZARVO_TRY_ASSIGN(HeldFolder folder, prepare_export_folder(state, project_id, kind_folder));
  return writer(state, project_id, folder);
}

}  // namespace

TorvaneProjectRecord* find_torvane_project(AppStore& store, const std::string& id) {
  for (TorvaneProjectRecord& project : store_torvane_state(store).projects) {
    if (project.id == id) return &project;
  }
  return nullptr;
}

Result<std::string> required_project_id(const Json& payload) {
  std::optional<std::string> id = json_non_empty_string(payload, "projectId");
  if (!id) return Error{"projectId is required"};
  return std::move(*id);
}

Result<Json> write_review_report_export(AppState& state, const std::string& project_id, const HeldFolder& folder) {
  return write_project_export(state, project_id, folder, kReviewReport);
}
Result<Json> write_publish_package_export(AppState& state, const std::string& project_id, const HeldFolder& folder) {
  return write_project_export(state, project_id, folder, kPublishPackage);
}
Result<Json> write_xhs_package_export(AppState& state, const std::string& project_id, const HeldFolder& folder) {
  return write_project_export(state, project_id, folder, kXhsPackage);
}
Result<Json> write_media_plan_export(AppState& state, const std::string& project_id,
                                     const HeldFolder& media_plans_folder) {
  return write_project_export(state, project_id, media_plans_folder, kMediaPlan);
}

Result<Json> export_review_report(AppState& state, const Json& payload) {
  return prepared_export(state, payload, "review-reports", write_review_report_export);
}
Result<Json> export_publish_package(AppState& state, const Json& payload) {
  return prepared_export(state, payload, "publish-packages", write_publish_package_export);
}
Result<Json> export_xhs_package(AppState& state, const Json& payload) {
  return prepared_export(state, payload, "xhs-packages", write_xhs_package_export);
}

Result<HeldFolder> held_media_plans_folder(AppState& state) {
  return held_workspace_folder(state, std::filesystem::path("torvane") / "media-plans");
}

Result<Json> handle_media_plan_export(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string project_id, required_project_id(payload));
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_media_plans_folder(state));
  return write_media_plan_export(state, project_id, folder);
}

}  // namespace zarvo
