// The folders the store records for notes, videos and imported document
// sources are absolute paths; the app reaches them beneath the knowledge
// folder it holds, by the path they name inside it.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// `recorded` as the path beneath `within` it names: refused
// ("路径超出允许的目录") when it is not strictly inside (`within` itself,
// a climb with "..", another folder).
Result<std::filesystem::path> recorded_path_beneath(const HeldFolder& within, const std::filesystem::path& recorded);

}  // namespace zarvo
