// The account's own files as the prompt block and the account detail read
// them: beneath the account folder held open, one part at a time with no
// link followed, only regular files, each within a bound that fits its use.
// What cannot be read so is left out, and the reason kept for whoever asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// A file left out of what was read, by its path in the account folder.
struct LeftOutFile {
  std::string file;
  std::string reason;
};

// The reads of one account folder and what they left out. A missing file is
// no reason; a link, a pipe, a file past its bound or one that is no UTF-8
// text is.
struct AccountFileReads {
  HeldFolder folder;
  std::vector<LeftOutFile> left_out;
};

// Bytes of the account's text files read whole (its profile, its skill, its
// summary) and of one JSON file (a post, a comments file, the state).
inline constexpr uint64_t kAccountTextBytesAtMost = uint64_t{8} << 20;
inline constexpr uint64_t kAccountJsonBytesAtMost = uint64_t{16} << 20;

// The whole UTF-8 text of `inner`; empty when missing or left out.
std::string account_text(AccountFileReads& reads, const std::filesystem::path& inner,
                         uint64_t at_most = kAccountTextBytesAtMost);

// The text's first `chars` characters and at least one more where the file
// holds more (so a cut can be marked), read no further than those can need;
// empty when missing or left out.
std::string account_text_start(AccountFileReads& reads, const std::filesystem::path& inner, size_t chars);

// The JSON value of `inner`; none when missing, left out or not JSON.
std::optional<Json> account_json(AccountFileReads& reads, const std::filesystem::path& inner,
                                 uint64_t at_most = kAccountJsonBytesAtMost);

// One JSON file of an item folder ("posts", "media", "comments").
struct AccountJsonItem {
  std::string stem;
  Json value;
};

// The files of the folder `inner` whose name has the extension "json", in
// the order it lists them, each that reads as JSON; a link in the folder's
// place or at an item's name is left out with its reason.
std::vector<AccountJsonItem> account_json_items(AccountFileReads& reads, const std::filesystem::path& inner);

// The left-out files as the answer shows them: [{"file", "reason"}].
Json left_out_json(const std::vector<LeftOutFile>& left_out);

}  // namespace zarvo
