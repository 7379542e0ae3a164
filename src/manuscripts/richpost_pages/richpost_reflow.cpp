#include "manuscripts/richpost_pages/richpost_reflow.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "manuscripts/richpost_pages/page_blocks.h"
#include "manuscripts/richpost_pages/richpost_package_images.h"
#include "manuscripts/richpost_pages/richpost_paginate.h"
#include "manuscripts/richpost_pages/richpost_paginator.h"
#include "manuscripts/richpost_pages/richpost_plan_write.h"
#include "manuscripts/richpost_pages/richpost_typography.h"
#include "helpers/file_utils.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_state.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/richpost_scaffold.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace {

std::string reflow_title(const Json& manifest, std::string_view folder_name) {
  if (manifest.is_object()) {
    auto title = manifest.find("title");
    if (title != manifest.end() && title->is_string()) {
      std::string trimmed = trim_text(title->get<std::string>());
      if (!trimmed.empty()) return trimmed;
    }
  }
  std::string stem = package_title_stem(folder_name);
  return stem.empty() ? "Untitled" : stem;
}

// The last layout of each post package, kept while the app runs: a save
// lays the pages out only from its first changed block on. A save takes the
// package's layout out while it works, so two saves of one package at once
// never share one (the second lays out whole).
std::mutex& pagination_memos_lock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, RichpostPaginationMemo>& pagination_memos() {
  static std::map<std::string, RichpostPaginationMemo> by_package;
  return by_package;
}

std::string memo_key(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  return (ec ? folder : canonical).string();
}

RichpostPaginationMemo take_pagination_memo(const std::string& key) {
  std::lock_guard<std::mutex> hold(pagination_memos_lock());
  auto& memos = pagination_memos();
  auto found = memos.find(key);
  if (found == memos.end()) return {};
  RichpostPaginationMemo memo = std::move(found->second);
  memos.erase(found);
  return memo;
}

void keep_pagination_memo(const std::string& key, RichpostPaginationMemo memo) {
  std::lock_guard<std::mutex> hold(pagination_memos_lock());
  pagination_memos()[key] = std::move(memo);
}

}  // namespace

std::string package_title_stem(std::string_view folder_name) {
  std::string stem(folder_name);
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  return stem;
}

Result<Json> reflow_package_content(AppState* state, const std::filesystem::path& folder, std::string_view folder_name,
                                    std::optional<std::string_view> content) {
  auto kind = recognised_package_kind(folder);
  if (!kind) return Error{"未识别的工程类型"};
  if (*kind == "article") return read_manuscript_package_state(folder);

  // The manifest and the text are read beneath the package folder held: a
  // link the agent's commands leave at either leads the pages nowhere else.
  ZARVO_TRY_ASSIGN(HeldFolder package, held_package_folder(folder));
  ZARVO_TRY_ASSIGN(const Json manifest, read_held_package_manifest(package));
  std::string entry = "content.md";
  if (manifest.is_object() && manifest.contains("entry") && manifest["entry"].is_string() &&
      !trim_text(manifest["entry"].get<std::string>()).empty()) {
    entry = manifest["entry"].get<std::string>();
  }
  const std::string title = reflow_title(manifest, folder_name);
  const RichpostTypography typography = richpost_typography(manifest);
  const RichpostThemeSpec theme = resolve_package_richpost_theme(folder, manifest);
  ZARVO_TRY_ASSIGN(Json tokens, ensure_richpost_scaffold(folder, manifest));

  std::string text;
  if (content) {
    text = std::string(*content);
  } else {
    ZARVO_TRY_ASSIGN(text, read_held_package_entry(package, manifest));
  }
  const std::filesystem::path map_path = folder / "content-map.json";
  MarkdownSplitTrace trace;
  std::vector<PageBlock> blocks = split_markdown_blocks(map_path, text, &trace);
  std::string map_text = content_map_text(blocks, entry, std::max<int64_t>(0, now_millis()), title, &trace);
  // The map is written beneath the package folder held, never through a link.
  if (auto saved = package.write_file("content-map.json", map_text); !saved.ok()) return std::move(saved).take_error();
  trace.map_text = std::move(map_text);
  // The blocks are remembered once the save is done with them.
  const std::optional<ContentMapStamp> map_stamp = content_map_stamp(map_path);

  ZARVO_TRY_ASSIGN(PackageCoverAndImages assets, read_package_cover_and_images(state, folder));
  const bool has_break =
      std::any_of(blocks.begin(), blocks.end(), [](const PageBlock& b) { return b.type == "page-break"; });
  const char* mode = has_break ? "markdown-page-break" : "markdown-auto-reflow";
  std::optional<std::string> cover_id;
  if (assets.first) cover_id = assets.first->id;
  std::vector<std::string> image_ids;
  for (const PackageImageAsset& image : assets.second) image_ids.push_back(image.id);
  const std::string key = memo_key(folder);
  RichpostPaginationMemo memo = take_pagination_memo(key);
  Json proposal = paginate_page_blocks(title, blocks, cover_id, image_ids, mode, typography.font_scale,
                                       typography.line_height_scale, theme, memo);
  const std::string source = proposal.contains("source") && proposal["source"].is_string()
                                 ? proposal["source"].get<std::string>()
                                 : "system-sync";
  Result<Json> written = write_richpost_page_plan(folder, title, blocks, assets.first, assets.second, proposal, source,
                                                  &tokens, &memo.origin);
  give_back_proposed_pages(memo, proposal);
  keep_pagination_memo(key, std::move(memo));
  remember_written_content_map(map_path, map_stamp, std::move(blocks), std::move(trace));
  return written;
}

}  // namespace zarvo
