#include "commands/manuscripts/richpost/richpost_plan_write.h"

#include <algorithm>
#include <map>
#include <set>

#include "commands/manuscripts/richpost/richpost_layout_page.h"
#include "commands/manuscripts/richpost/richpost_page_document.h"
#include "commands/manuscripts/richpost/richpost_page_plan.h"
#include "commands/manuscripts/richpost/richpost_typography.h"
#include "helpers/file_utils.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "manuscripts/package_state.h"
#include "manuscripts/richpost_scaffold.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

Json read_manifest(const fs::path& package_dir) {
  return read_json_or_default(package_dir / "manifest.json", Json::object());
}

// Every regular file directly in `pages` that is not one of `keep` goes;
// folders and failures are passed over.
void remove_stale_pages(const fs::path& pages, const std::set<std::string>& keep) {
  std::error_code ec;
  fs::directory_iterator it(pages, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code status_ec;
    if (!fs::is_regular_file(it->symlink_status(status_ec)) || status_ec) continue;
    if (keep.count(it->path().filename().string())) continue;
    std::error_code remove_ec;
    fs::remove(it->path(), remove_ec);
  }
}

}  // namespace

Result<Json> write_richpost_page_plan(const fs::path& package_dir, std::string_view title,
                                      const std::vector<PageBlock>& blocks,
                                      const std::optional<PackageImageAsset>& cover,
                                      const std::vector<PackageImageAsset>& images, const Json& proposal,
                                      std::string_view source) {
  Json manifest = read_manifest(package_dir);
  RichpostTypography typography = richpost_typography(manifest);
  Json plan = build_richpost_page_plan(proposal, title, blocks, cover, images, source, typography.font_scale,
                                       typography.line_height_scale,
                                       resolve_package_richpost_theme(package_dir, manifest));
  if (auto saved = save_json_file(package_dir / "richpost-page-plan.json", plan); !saved.ok()) {
    return std::move(saved).take_error();
  }

  manifest = read_manifest(package_dir);
  ZARVO_TRY_ASSIGN(Json tokens, ensure_richpost_scaffold(package_dir, manifest));
  typography = richpost_typography(manifest);
  const RichpostThemeSpec theme = resolve_package_richpost_theme(package_dir, manifest);

  const fs::path pages_dir = package_dir / "pages";
  if (auto made = ensure_dir(pages_dir); !made.ok()) return std::move(made).take_error();
  std::error_code ec;
  if (fs::symlink_status(pages_dir, ec).type() != fs::file_type::directory) {
    return make_error("\"pages\" is not a folder of the package");
  }

  std::map<std::string, PageBlock> block_map;
  for (const PageBlock& block : blocks) block_map[block.id] = block;
  std::map<std::string, PackageImageAsset> asset_map;
  for (const PackageImageAsset& asset : collect_package_assets(cover, images)) asset_map[asset.id] = asset;

  const Json pages = plan.contains("pages") && plan["pages"].is_array() ? plan["pages"] : Json::array();
  std::set<std::string> written;
  for (size_t i = 0; i < pages.size(); ++i) {
    const Json& page = pages[i];
    if (!page.is_object() || !page.contains("id") || !page["id"].is_string()) continue;
    const std::string id = page["id"].get<std::string>();
    const std::string html = render_richpost_page_html(package_dir, theme, title, page, i, block_map, asset_map, tokens,
                                                       typography.font_scale, typography.line_height_scale);
    const fs::path file = package_page_html_path(package_dir, id);
    if (auto wrote = write_text_file(file, html); !wrote.ok()) return std::move(wrote).take_error();
    written.insert(file.filename().string());
  }
  remove_stale_pages(pages_dir, written);

  const std::string layout = render_richpost_layout_html(title, pages, tokens, typography.font_scale,
                                                         typography.line_height_scale);
  if (auto wrote = write_text_file(package_dir / "layout.html", layout); !wrote.ok()) {
    return std::move(wrote).take_error();
  }

  // A manifest that exists but does not read is left as it is.
  const fs::path manifest_file = package_dir / "manifest.json";
  std::optional<Json> current;
  if (!fs::exists(fs::symlink_status(manifest_file, ec))) {
    current = Json::object();
  } else if (auto text = read_utf8_file(manifest_file)) {
    current = parse_json_value(*text);
  }
  if (current) {
    if (current->is_object()) (*current)["updatedAt"] = std::max<int64_t>(0, now_millis());
    if (auto saved = save_json_file(manifest_file, *current); !saved.ok()) return std::move(saved).take_error();
  }
  return read_manuscript_package_state(package_dir);
}

}  // namespace zarvo
