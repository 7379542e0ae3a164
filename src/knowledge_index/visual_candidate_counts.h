// How many image and PDF files a scope of the file index dashboard holds:
// a walk of its folders, and the cache of that count in `knowledge_meta`
// ("visual-candidates:" and the source id, the count as decimal text).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "knowledge_index/catalog_connection.h"

namespace zarvo {

// The cached count of a source id; none for a missing row or a value that is
// no decimal integer; an error for any other database failure.
Result<std::optional<int64_t>> load_visual_candidate_count(SqliteConnection& db, const std::string& source_id);
Status store_visual_candidate_count(SqliteConnection& db, const std::string& source_id, int64_t count);
Result<int64_t> count_source_visual_units(SqliteConnection& db, const std::string& source_id);
// Hands each image and PDF file at or below `path` (with its size) to
// `visit` until it answers true (then true); nothing when the path is not
// there. The walk goes beneath descriptors: a link counts as what it leads
// to only while its real path stays within `within` (the path itself when
// none is given), as the index walk decides, and is reached again from there
// with no link followed; a folder reached again (same device and inode) is
// not walked twice, so a link cycle ends; a link whose target is gone is
// passed over; a folder that cannot be read is an error.
Result<bool> find_visual_candidate_file(const std::filesystem::path& path,
                                        const std::function<bool(const std::filesystem::path&, uint64_t)>& visit,
                                        const std::optional<std::filesystem::path>& within = std::nullopt);
// Image and PDF files at or below `path` (0 when the path is not there), a
// link counted only within `within` (the path itself when none is given).
Result<int64_t> count_visual_candidate_files(const std::filesystem::path& path,
                                             const std::optional<std::filesystem::path>& within = std::nullopt);
// Counts (a failed walk counts 0), stores the count (a failed store is
// ignored) and answers it.
int64_t refresh_visual_candidate_count(SqliteConnection& db, const std::string& source_id,
                                       const std::filesystem::path& path);

}  // namespace zarvo
