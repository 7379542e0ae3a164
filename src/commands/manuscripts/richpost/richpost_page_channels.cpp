// The rich-post page channels: the retired page-plan generator, applying a
// page plan the user corrected, and applying the type scale before the
// package's stored text is reflowed into pages.
#include "app_state/package_folder.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "manuscripts/richpost_pages/page_blocks.h"
#include "commands/manuscripts/richpost/richpost_package_check.h"
#include "manuscripts/richpost_pages/richpost_package_images.h"
#include "manuscripts/richpost_pages/richpost_plan_write.h"
#include "manuscripts/richpost_pages/richpost_typography.h"
#include "commands/manuscripts/richpost_channels.h"
#include "manuscripts/richpost_pages/richpost_reflow.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "manuscripts/package_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPathRequired = "filePath is required";
constexpr std::string_view kOnlyRichpost = "Only richpost packages support page plans";

std::optional<std::string> package_path_text(const Json& payload) {
  return first_payload_text(payload, {"filePath", "path"});
}

// The manifest's title when it is not blank (kept as stored), else the stem
// of the package name.
std::string plan_title(const Json& manifest, const fs::path& folder) {
  if (const Json* title = find_member(manifest, "title"); title && title->is_string()) {
    const std::string& stored = title->get_ref<const std::string&>();
    if (!is_blank(stored)) return stored;
  }
  return package_title_stem(richpost_package_name(folder));
}

std::optional<double> payload_number(const Json& payload, std::string_view key) {
  const Json* value = find_member(payload, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Stores the scales the payload names (the others kept) in the manifest.
Status store_payload_typography(const PackageFolder& package, std::optional<double> font, std::optional<double> line) {
  auto held = lock_path(package.path / "manifest.json");
  ZARVO_TRY_ASSIGN(Json manifest, read_held_package_manifest(held_package(package)));
  const RichpostTypography current = richpost_typography(manifest);
  const double font_scale = bound_typography_scale(font.value_or(current.font_scale), 0.8, 1.6);
  const double line_scale = bound_typography_scale(line.value_or(current.line_height_scale), 0.8, 1.4);
  save_richpost_typography(manifest, font_scale, line_scale);
  if (manifest.is_object()) manifest["updatedAt"] = now_millis();
  return write_package_json_file(held_package(package), "manifest.json", manifest);
}

}  // namespace

Result<Json> manuscripts_generate_richpost_page_plan(AppState& state, const Json& payload) {
  auto path = package_path_text(payload);
  if (!path) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(RichpostPackageCheck package, check_richpost_package(state, *path, kOnlyRichpost));
  if (package.refusal) return *package.refusal;
  return Error{"图文分页方案功能已下线"};
}

Result<Json> manuscripts_apply_richpost_page_plan(AppState& state, const Json& payload) {
  auto path = package_path_text(payload);
  if (!path) return manuscript_refusal(kPathRequired);
  const Json* plan = find_member(payload, "plan");
  if (plan == nullptr || !plan->is_object()) return manuscript_refusal("plan is required");
  ZARVO_TRY_ASSIGN(RichpostPackageCheck package, check_richpost_package(state, *path, kOnlyRichpost));
  if (package.refusal) return *package.refusal;
  const fs::path& folder = package.package.opened;

  // The manifest and the text are read beneath the package folder held, no
  // link followed.
  const HeldFolder held = held_package(package.package);
  ZARVO_TRY_ASSIGN(const Json manifest, read_held_package_manifest(held));
  const std::string title = plan_title(manifest, package.folder);
  ZARVO_TRY_ASSIGN(const std::string markdown, read_held_package_entry(held, manifest));
  const std::vector<PageBlock> blocks = split_markdown_blocks(folder / "content-map.json", markdown);
  ZARVO_TRY_ASSIGN(PackageCoverAndImages assets, read_package_cover_and_images(&state, folder));
  ZARVO_TRY_ASSIGN(Json package_state,
                   write_richpost_page_plan(folder, title, blocks, assets.first, assets.second, *plan, "ui-corrected"));
  Json stored = read_json_beneath(held, "richpost-page-plan.json").value_or(Json::object());
  return Json{{"success", true},
              {"plan", std::move(stored)},
              {"state", named_by_package_path(std::move(package_state), package.package)}};
}

Result<Json> manuscripts_render_richpost_pages(AppState& state, const Json& payload) {
  auto path = package_path_text(payload);
  if (!path) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(RichpostPackageCheck package, check_richpost_package(state, *path, kOnlyRichpost));
  if (package.refusal) return *package.refusal;

  const auto font = payload_number(payload, "fontScale");
  const auto line = payload_number(payload, "lineHeightScale");
  if (font || line) ZARVO_TRY_STATUS(store_payload_typography(package.package, font, line));
  ZARVO_TRY_ASSIGN(Json package_state, reflow_package_content(&state, package.package.opened,
                                                              richpost_package_name(package.folder), std::nullopt));
  return Json{{"success", true}, {"state", named_by_package_path(std::move(package_state), package.package)}};
}

}  // namespace zarvo
