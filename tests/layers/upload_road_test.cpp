// A file the app uploads is read from the descriptor its caller opened and
// judged, never opened again by its name: libcurl's by-name part
// (`curl_mime_filedata`) stands nowhere in src/, not even among the libcurl
// functions the program binds, and the ways to hand libcurl bytes to read
// (a read callback, its data, a part's callback) stand only in the one
// exchange that reads a form part's descriptor, which opens no file by name.
// A new road gets its row here, with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "layers/source_text.h"

namespace zarvo {
namespace {

using testing::source_files;
using testing::SourceFile;

// Never: libcurl opens the named file itself when it sends.
const std::vector<std::string> kByNameParts = {"curl_mime_filedata"};

// The ways libcurl reads what it sends, and the files they may stand in.
const std::vector<std::string> kReaders = {"CURLOPT_READDATA", "CURLOPT_INFILE", "CURLOPT_READFUNCTION",
                                           "curl_mime_data_cb"};
const std::map<std::string, std::string> kReaderHomes = {
    {"http_utils/http_exchange.cpp", "a form part read with pread from the descriptor the caller opened (data_fd)"},
    {"http_utils/curl_library.cpp", "the definition handing the call to libcurl"},
};

// What would open a file by its name in a reader's home.
const std::vector<std::string> kByNameOpens = {"fopen(", "::open(", "openat", "ifstream"};

TEST(UploadRoad, NoUploadTakesAFileByItsName) {
  const std::vector<SourceFile> files = source_files();
  ASSERT_FALSE(files.empty());
  std::vector<std::string> found;
  for (const SourceFile& file : files) {
    for (const std::string& call : kByNameParts)
      if (file.code.find(call) != std::string::npos) found.push_back(file.relative + ": " + call);
    for (const std::string& reader : kReaders)
      if (file.code.find(reader) != std::string::npos && !kReaderHomes.count(file.relative))
        found.push_back(file.relative + ": " + reader + " outside the upload road");
  }
  for (const auto& [home, reason] : kReaderHomes) {
    auto it = std::find_if(files.begin(), files.end(), [&](const SourceFile& f) { return f.relative == home; });
    if (it == files.end()) {
      found.push_back(home + ": listed but gone");
      continue;
    }
    if (home == "http_utils/curl_library.cpp") continue;
    for (const std::string& open : kByNameOpens)
      if (it->code.find(open) != std::string::npos) found.push_back(home + ": " + open);
  }
  EXPECT_TRUE(found.empty()) << [&] {
    std::string all;
    for (const std::string& line : found) all += line + "\n";
    return all;
  }();
}

}  // namespace
}  // namespace zarvo
