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

// For a note the records do not hold: its folder named by its id in a
// platform's folder, that platform's folder or the note's "meta.json" found
// to be a link is refused (`link_in_place_refusal`), so an act on the note
// says why it is not there and never reaches through the link. Nothing
// there is no failure.
Status refuse_linked_note_place(const HeldFolder& knowledge, const std::string& note_id);

}  // namespace zarvo
