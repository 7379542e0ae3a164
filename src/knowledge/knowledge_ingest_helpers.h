// Small operations every knowledge importer shares, so that they behave
// alike: the active-space check, an entry's source domain, the folder name of
// a stored record, the title shortener, a source's media extension and the
// transcript file a note's meta.json records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

// The active space id; a refusal naming both ids when `requested` (trimmed,
// blank meaning the active space) names another one.
Result<std::string> require_active_space(const AppState& state, const std::optional<std::string>& requested);

// The source's domain: its sourceDomain trimmed and in ASCII lower case, else
// the lower-case host of its sourceLink (or, when that is blank, sourceUrl).
std::optional<std::string> entry_source_domain(const KnowledgeSourceInput& source);

// The lower-case host of an absolute URL; none when it does not parse or has
// no host. Not trimmed: callers trim.
std::optional<std::string> source_url_host(std::string_view url);

// The path of an absolute URL (percent-encoding kept); none when the text
// does not parse as one.
std::optional<std::string> source_url_path(std::string_view url);

// The name under which a stored note or video's folder is addressed: the
// last non-blank piece of its folder path, else its id, made file-safe.
std::optional<std::string> note_folder_name(std::string_view id, const std::optional<std::string>& folder_path);

// The file-safe form of the trimmed text; none for a blank text.
std::optional<std::string> sanitized_name(std::string_view text);

// White space runs collapsed to single spaces; longer than `limit`
// characters gives its first `limit` characters and "...".
std::string collapse_and_clip(std::string_view text, size_t limit);

// The lower-case file extension of a source's path ("jpeg" read as "jpg").
std::optional<std::string> media_extension_from_source(std::string_view source);

// The transcript file a note's meta.json records: "transcriptFile" (or
// "transcript_file") when a non-blank string, else "transcript.md" when it
// holds a non-blank "transcript".
std::optional<std::string> meta_transcript_file(const Json& meta);

}  // namespace zarvo
