// Saving a rich post's page plan and everything made from it: the plan file,
// the layout tokens and masters, one page file a page (stale ones removed),
// "layout.html" and the manifest's "updatedAt".
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "manuscripts/richpost_pages/page_blocks.h"
#include "manuscripts/richpost_pages/richpost_image_asset.h"
#include "manuscripts/richpost_pages/richpost_paginate.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Answers the package state after the write. Every file goes beneath the
// package folder held open: "pages" must be a real folder of the package, a
// link there (or at the manifest) fails the write with its reason before any
// page is written.
// `scaffold_tokens`, when given, are the layout tokens of a scaffold the
// caller brought up to date for this write (ensure_richpost_scaffold), which
// is then not checked a second time; `origin`, where the proposal's pages
// come from (a layout's, richpost_paginate.h), lets the plan be built only
// where the proposal changed.
Result<Json> write_richpost_page_plan(const std::filesystem::path& package_dir, std::string_view title,
                                      const std::vector<PageBlock>& blocks,
                                      const std::optional<PackageImageAsset>& cover,
                                      const std::vector<PackageImageAsset>& images, const Json& proposal,
                                      std::string_view source, const Json* scaffold_tokens = nullptr,
                                      const RichpostProposalOrigin* origin = nullptr);

}  // namespace zarvo
