// Turning a subject change (its texts and its media as file references or data
// URLs) into the complete subject record: uploaded media are written as files
// into the subject's folder, references kept only when they stay inside it,
// the voice data decided, the derived fields filled. No file is ever removed
// and no catalog is touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "records/subject_mutation_records.h"
#include "records/subject_records.h"

namespace zarvo {

// A relative path inside a subject's folder with "/" separators, or none: a
// leading "/", a ".." segment or a segment holding ":" or "\" refuses it.
std::optional<std::string> safe_relative_asset_path(std::string_view path);

// The name's last extension (trimmed, leading dots dropped, ASCII lower case),
// else the fallback.
std::string asset_file_extension(const std::optional<std::string>& name, std::string_view fallback);
// The extension a data URL's media type names, else the fallback.
std::string extension_for_data_url_mime(std::string_view header, std::string_view fallback);
// "<kind>-<position>-<stem>.<extension>".
std::string subject_asset_file_name(std::string_view kind, size_t position, const std::optional<std::string>& name,
                                    std::string_view extension);

// Writes a base64 data URL as `file_name` in the subject's folder held;
// answers the file's relative path.
Result<std::string> write_subject_data_url_asset(const HeldFolder& subject, std::string_view data_url,
                                                 std::string_view file_name);

// The new record for `input` (whose id the caller has checked to be a plain
// folder name, or absent), over the stored record on an update.
// The subject's folder is opened (made where missing) beneath the library
// held, a link in its place refused.
Result<SubjectRecord> import_subject_media_assets(const HeldFolder& library, SubjectMutationInput input,
                                                  std::optional<SubjectRecord> stored);

}  // namespace zarvo
