// The readers and writers of the transcript file records, compiled once here,
// and the line form of a transcript.
#include "session/session_transcript_file_records.h"

#include <algorithm>
#include <future>
#include <iterator>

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

namespace {

// A transcript longer than this is read in pieces side by side, at most
// kMostPieces, each from the start of a line: a long session's transcript
// is read whole before its first round's write.
constexpr size_t kPieceBytes = 64 * 1024;
constexpr size_t kMostPieces = 4;

void read_entry_lines(std::string_view text, std::vector<SessionTranscriptFileEntry>& entries) {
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
}

// The text cut into about `count` pieces of whole lines, in order.
std::vector<std::string_view> line_pieces(std::string_view text, size_t count) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t k = 1; k < count && start < text.size(); ++k) {
    const size_t cut = text.find('\n', std::max(start, text.size() * k / count));
    if (cut == std::string_view::npos) break;
    pieces.push_back(text.substr(start, cut + 1 - start));
    start = cut + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::vector<SessionTranscriptFileEntry> read_transcript_entries_text(std::string_view text) {
  std::vector<SessionTranscriptFileEntry> entries;
  const std::vector<std::string_view> pieces = line_pieces(text, std::min(kMostPieces, text.size() / kPieceBytes + 1));
  if (pieces.size() == 1) {
    read_entry_lines(text, entries);
    return entries;
  }
  std::vector<std::future<std::vector<SessionTranscriptFileEntry>>> later;
  for (size_t k = 1; k < pieces.size(); ++k)
    later.push_back(std::async(std::launch::async, [piece = pieces[k]] {
      std::vector<SessionTranscriptFileEntry> read;
      read_entry_lines(piece, read);
      return read;
    }));
  read_entry_lines(pieces[0], entries);
  for (auto& piece : later) {
    std::vector<SessionTranscriptFileEntry> read = piece.get();
    entries.insert(entries.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  }
  return entries;
}

}  // namespace zarvo
