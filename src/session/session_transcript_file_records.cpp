// The readers and writers of the transcript file records, compiled once here,
// and the line form of a transcript.
#include "session/session_transcript_file_records.h"

#include "helpers/text_basics.h"

namespace zarvo {

template struct Codec<TranscriptMessageEntry>;
template struct Codec<TranscriptMetadataEntry>;
template struct Codec<TranscriptCompactBoundaryEntry>;
template struct Codec<SessionTranscriptFileMeta>;
template struct Codec<SessionTranscriptFileIndex>;

std::string transcript_entry_line(const SessionTranscriptFileEntry& entry) {
  std::string out;
  Codec<SessionTranscriptFileEntry>::write_compact(out, entry);
  out.push_back('\n');
  return out;
}

std::optional<SessionTranscriptFileEntry> read_transcript_entry_line(std::string_view line) {
  auto entry = read_json_text_as<SessionTranscriptFileEntry>(line);
  if (!entry.ok()) return std::nullopt;
  return std::move(entry).value();
}

std::vector<SessionTranscriptFileEntry> read_transcript_entries_text(std::string_view text) {
  std::vector<SessionTranscriptFileEntry> entries;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_blank(line)) {
      if (auto entry = read_transcript_entry_line(line)) entries.push_back(std::move(*entry));
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return entries;
}

}  // namespace zarvo
