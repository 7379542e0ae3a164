// A data folder holding many saved chat sessions, written the way a save
// writes them (store file, index, one session file and one artifacts file
// per session) but without a save's syncs, so a test can make 10,000 of them
// in well under a second; and a record of every file of a folder, to tell
// which files a step wrote.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace zarvo::testing {

// Session `i` of such a folder.
std::string session_home_id(int i);

// Writes the folder `data` with `sessions` sessions of `messages` messages;
// the store file too unless `with_store_file` is false (the caller wrote it).
void write_session_home(const std::filesystem::path& data, int sessions, int messages, bool with_store_file = true);

struct FileMark {
  std::string bytes;
  struct timespec mtime {};
};

// Every regular file under `dir` (relative paths), with its bytes and time.
std::map<std::string, FileMark> mark_files(const std::filesystem::path& dir);

// The files whose bytes or modification time differ between two records, or
// that only one of them holds.
std::map<std::string, std::string> files_changed(const std::map<std::string, FileMark>& before,
                                                 const std::map<std::string, FileMark>& after);

}  // namespace zarvo::testing
