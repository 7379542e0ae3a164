// The store's write-ahead journal, "<store file>.journal" beside it: a change
// reaches the disk as one appended, flushed record of the stretches of the
// store text it changed, instead of a whole new store file. The background
// writer folds the journal into a whole store file in quiet time (seconds
// after the last change), once it has grown to a fair share of that file,
// and at an orderly exit, and starts it afresh; a start reads the store file
// and replays what the journal still holds.
//
// The journal names the bytes of the store file it continues: their length
// and SHA-256 (with the file's device, inode and time, which spare a start
// the digest while the file is untouched). A copy of the data folder (a
// backup restored, a sync tool, `cp -a`) or a `touch` keeps the two tied; a
// journal beside a store file whose bytes are not its base is never applied
// to it and never deleted: the start keeps it aside and says so. A fold
// names the journal "<journal>.folding" too before its file is renamed in,
// so a start can tell a fold cut short (its base still there: replayed)
// from one that ended (both names removed), and removes the journal's own
// name first when it ends. A torn last record was never answered and is
// dropped. A journal of the earlier form (named by device, inode, size and
// time only) still replays onto the file it names, and is folded first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zarvo {

// "<store file>.journal".
std::filesystem::path store_journal_path(const std::filesystem::path& store_path);
// "<store file>.journal.folding": the journal while a fold renames its file in.
std::filesystem::path store_journal_folding_path(const std::filesystem::path& store_path);

// The digest that ties a journal to the bytes of its store file (XXH3-128,
// in hex), of a text or of the pieces written one after the other.
std::string store_text_digest(std::string_view text);
std::string store_pieces_digest(const std::vector<std::string_view>& pieces);
// True when `digest` is the text's: in the form written now, or the SHA-256
// of a journal written by an earlier build.
bool store_text_has_digest(std::string_view text, std::string_view digest);

// One changed stretch: `removed` bytes of the old text at `at` give way to
// `added`.
struct StoreTextHunk {
  size_t at = 0;
  size_t removed = 0;
  std::string_view added;
};

// The stretches that turn `old_text` into `new_text`: from the first byte
// that differs to the last, split at the top-level members of the store
// text between them, each from its own first differing byte to its last
// (one stretch when the two sides hold a different number of members). None
// when the texts are equal. The views point into `new_text`.
std::vector<StoreTextHunk> store_text_hunks(std::string_view old_text, std::string_view new_text);

// Adds to `out` the stretch that turns `old_part`, found at `at` of the old
// text, into `new_part`: from their first differing byte to their last
// (nothing when they are equal). The stretch's bytes point into `new_part`.
void add_store_text_hunk(std::vector<StoreTextHunk>& out, size_t at, std::string_view old_part,
                         std::string_view new_part);

// `text` with the stretches applied (in order, none overlapping); none when
// one reaches beyond the text.
std::optional<std::string> apply_store_text_hunks(std::string_view text, const std::vector<StoreTextHunk>& hunks);

// What identifies the bytes of a store file without reading them.
struct StoreFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const StoreFileIdentity&) const = default;
};
Result<StoreFileIdentity> store_file_identity(const std::filesystem::path& path);

// What the writer knows of the store on the disk: the text the store file
// and its journal hold together, the store file the journal continues and
// the journal's length (0: no journal, or one to start afresh).
struct StoreJournal {
  // Shared with the start's read, which parses the same bytes. None once
  // the writer knows the text as the pieces it wrote (app_state/
  // store_list_texts.h) rather than as one string.
  std::shared_ptr<const std::string> text;
  StoreFileIdentity file;
  // The digest of the store file's bytes (store_text_digest); empty while
  // not known yet (taken from `text` before the journal's first record).
  std::string file_digest;
  uint64_t journal_bytes = 0;
  // The journal file's length as this writer left it: its records, then
  // zeros written ahead of them (`kStoreJournalRoomBytes`).
  uint64_t file_bytes = 0;
  uint64_t records = 0;
  // The journal is of the earlier form: the writer folds it rather than
  // appending to it.
  bool earlier_form = false;
  // The last look found the store file replaced by another program
  // (store_file_still_known): nothing is written over it.
  bool file_replaced = false;
};

// What a writer answers for a change it will not write because the store
// file is no longer the one it continues.
inline constexpr const char* kStoreFileReplacedText =
    "数据文件 zarvo-state.json 已被其他程序替换；为免覆盖它，本次修改没有写入。请重新启动 Zarvo。";

// Whether the store file is still the one `journal` continues: the same
// identity, or, touched or copied back, the same bytes (its identity then
// taken anew); `gone` when there is no file there (nothing to write over;
// no file of the writer's either), or the writer knows no file yet;
// `written_here` when another state of this process wrote it last (tests
// run several states on one home: that file is written over, as it always
// was, but continued by no journal); otherwise `replaced`: another program
// put it there, and it is never written over.
enum class StoreFileStill { known, gone, written_here, replaced };
StoreFileStill store_file_still_known(StoreJournal& journal, const std::filesystem::path& store_path);

// The journal grows to a quarter of the store file it continues, and to at
// least this many bytes; past it the writer folds it into the store file
// (and at an orderly exit, and in quiet time). A change costs the writer its
// own bytes; the whole file is written at most once per that much change,
// and a start replays at most that much.
inline constexpr uint64_t kStoreJournalFoldBytes = uint64_t{4} << 20;

// A record that reaches past the journal file's end is written with zeros
// after it up to the next multiple of this, flushed with it: the records
// after it then fill what the file already holds, and their flush writes
// their bytes alone, not the file's length as well (a second write to the
// disk and a second wait for it). A start reads zeros after the last record
// as that room, not as a record cut short, and cuts them off.
inline constexpr uint64_t kStoreJournalRoomBytes = uint64_t{128} << 10;
uint64_t store_journal_fold_bytes(const StoreJournal& journal);

// Appends the record that turns the journal's text into `new_text` and
// flushes it: then the change is on the disk. Nothing is appended when the
// texts are equal. It fails, leaving the journal as it was, when the store
// file or the journal is no longer what `journal` knows (another writer
// replaced them) or the write fails: the caller then writes the store whole.
Status append_store_journal(StoreJournal& journal, const std::filesystem::path& store_path, std::string new_text);

// The same for a change whose stretches the caller knows: `hunks` turn the
// journal's text of `base_length` bytes into one of `result_length`. The
// journal keeps no text afterwards (the caller knows it).
Status append_store_journal_hunks(StoreJournal& journal, const std::filesystem::path& store_path, size_t base_length,
                                  size_t result_length, const std::vector<StoreTextHunk>& hunks);

// Before a whole store file is renamed in: the journal (when there is one)
// is also named "<journal>.folding" (a link; moved there on a file system
// without links), flushed to the folder. The journal keeps its own name
// until the fold ends, so a copy made meanwhile finds it.
Status set_store_journal_aside_for_fold(const std::filesystem::path& store_path);
// A fold that could not rename its file in: the journal is its own again.
void take_back_store_journal_from_fold(const std::filesystem::path& store_path);

// The renames of a fold, once its whole file `temp` is written and flushed:
// the journal named for the fold (so that a start after a kill in between
// tells the fold cut short, its base still there, from the one that ended),
// `temp` renamed over the store file and the folder flushed, then the
// journal started afresh from that file (`file_digest` its bytes'), its own
// name removed before the fold's. The journal keeps its own name until
// then, so a copy of the folder made meanwhile finds it beside either store
// file. A failed step ends them (a failed rename removes `temp`, and the
// journal is its own again). `between`, when given, runs after each step
// but the last: a test holds the fold there.
struct FoldRenames {
  Status named;
  Status renamed;
  Status restarted;
};
FoldRenames rename_folded_store_in(StoreJournal& journal, const std::filesystem::path& store_path,
                                   const std::filesystem::path& temp, std::string file_digest,
                                   const std::function<void()>& between = {});

// After the store file was written whole (its bytes' digest `file_digest`):
// the journal and its folding copy are removed and `journal` continues from
// that file, keeping no text of it (the caller knows the text the file was
// written with).
Status restart_store_journal(StoreJournal& journal, const std::filesystem::path& store_path, std::string file_digest);

// What a start reads: the store file's text with the journal's records
// applied.
struct ReplayedStore {
  std::string text;
  // Records applied, and the journal's length up to the last of them.
  uint64_t records = 0;
  uint64_t journal_bytes = 0;
  // The journal ended in a record cut short or damaged (dropped).
  bool torn = false;
  // Zeros followed the last record: room the writer made ahead.
  bool room = false;
  // The journal continues other bytes than the file's: nothing of it is
  // applied (`unmatched_records` complete records it holds).
  bool unmatched = false;
  uint64_t unmatched_records = 0;
  // Of the earlier form; and the digest of the file it continues (empty
  // for the earlier form, or no journal).
  bool earlier_form = false;
  std::string file_digest;
};
ReplayedStore replay_store_journal_bytes(std::string file_text, const StoreFileIdentity& file,
                                         std::string_view journal);

// Reads the journal beside `store_path` (whose text is `file_text`) and
// replays it; read-only.
ReplayedStore replay_store_journal(const std::filesystem::path& store_path, std::string file_text);

// The start's replay: a fold cut short is taken back first (its journal
// replayed) and one that ended removed; replay_store_journal, then a torn
// tail is cut off the journal, so the writer appends after the last good
// record, and a journal that continues other bytes is kept aside
// ("<journal>.kept-<millis>", said on standard error); what the disk holds is
// handed to the store's writer (taken by its first pass, take_store_journal):
// the text answered, not a copy.
std::shared_ptr<const std::string> load_store_journal(const std::filesystem::path& store_path, std::string file_text);

// The journal state a start left for the writer of `store_path`, once.
std::optional<StoreJournal> take_store_journal(const std::filesystem::path& store_path);

// True when a start left the writer of `store_path` a journal with records
// that no pass has taken yet (an orderly exit folds it).
bool store_journal_left_unfolded(const std::filesystem::path& store_path);

// After a whole save that did not go through the writer, of a store that
// holds what the journal did: the journal beside the store is removed and
// what a start left is forgotten.
void forget_store_journal(const std::filesystem::path& store_path);

}  // namespace zarvo
