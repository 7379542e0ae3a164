// The parent folder exchange of the file door tests.
#include "support/parent_exchange.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helpers/text_encodings.h"
#include "support/temp_env.h"

namespace zarvo::testing {

namespace fs = std::filesystem;

namespace {

// The exchanges made at most, whatever the test does meanwhile.
constexpr long kMostExchanges = 4'000'000;

}  // namespace

ParentFolderExchange::ParentFolderExchange(fs::path folder, fs::path elsewhere, const fs::path& link_folder)
    : folder_(std::move(folder)),
      link_((link_folder.empty() ? folder_.parent_path() : link_folder) /
            ("." + folder_.filename().string() + "-link")) {
  std::error_code ec;
  fs::remove(link_, ec);
  fs::create_directory_symlink(elsewhere, link_);
  thread_ = std::thread([this] { run(); });
}

ParentFolderExchange::~ParentFolderExchange() { stop(); }

void ParentFolderExchange::run() {
  for (long i = 0; i < kMostExchanges && !stop_.load(); ++i)
    if (::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0) ++exchanges_;
}

void ParentFolderExchange::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // An odd count leaves the link at the folder's name.
  struct stat info {};
  if (::lstat(folder_.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
}

bool holds_marker(std::string_view text, std::string_view marker) {
  if (text.find(marker) != std::string_view::npos) return true;
  for (int shift = 0; shift < 3; ++shift) {
    // The marker's Base64 form at this alignment, less the first and last
    // groups, which the bytes beside it share.
    std::string encoded = encode_base64(std::string(static_cast<size_t>(shift), '\0') + std::string(marker));
    if (encoded.size() <= 12) continue;
    if (text.find(std::string_view(encoded).substr(4, encoded.size() - 8)) != std::string_view::npos) return true;
  }
  return false;
}

std::vector<std::string> files_holding_marker(const fs::path& folder, std::string_view marker) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    if (holds_marker(read_file(it->path()), marker)) found.push_back(it->path().string());
  }
  return found;
}

}  // namespace zarvo::testing
