// Tests of the shared host file helpers: asset URLs, MIME guesses, file
// hashes, the host-log window, file import and counting, the placeholder SVG.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_refs/asset_url.h"
#include "helpers/file_hash.h"
#include "file_refs/file_import.h"
#include "diagnostics/log_window.h"
#include "helpers/mime_type.h"
#include "helpers/owned_fd.h"
#include "media_providers/placeholder_svg.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;
using testing::write_file;

TEST(AssetUrl, MapsUrlsAndPathsToLocalPaths) {
  struct Case {
    const char* text;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"zarvo-asset://asset/%2Fhome%2Fme%2Fa.png", "/home/me/a.png"},
      {"ZARVO-ASSET://ASSET/%2Fhome%2Fme%2Fa.png", "/home/me/a.png"},
      {"zarvo-asset://asset//media/a%20b.mp4", "/media/a b.mp4"},
      {"zarvo-asset://asset/media/100%.png", "/media/100%.png"},
      // Decoded bytes that are not UTF-8 leave the text undecoded.
      {"zarvo-asset://asset/x/%FF.png", "/x/%FF.png"},
      {"file:///home/me/%E6%96%87%E4%BB%B6.png", "/home/me/\xE6\x96\x87\xE4\xBB\xB6.png"},
      {"FILE:///tmp/x.png", "/tmp/x.png"},
      {"file://LOCALHOST/tmp/a.png", "/tmp/a.png"},
      {"local-file:///tmp/a.png", "/tmp/a.png"},
      // Another host's file is a network path, never one of this machine.
      {"file://server/share/a.png", "//server/share/a.png"},
      {"local-file://server/share/a.png", "//server/share/a.png"},
      // Drive letters mean nothing here; backslashes stay as written.
      {"C:/Users/me/a.png", "C:/Users/me/a.png"},
      {"  /tmp/plain path.txt ", "/tmp/plain path.txt"},
      {"a\\b.txt", "a\\b.txt"},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto path = asset_url_to_local_path(c.text);
    if (!c.path) {
      EXPECT_FALSE(path.has_value()) << c.text;
    } else {
      ASSERT_TRUE(path.has_value()) << c.text;
      EXPECT_EQ(path->string(), *c.path) << c.text;
    }
  }
}

TEST(MimeType, GuessesFromTheNameAlone) {
  struct Case {
    const char* name;
    const char* mime;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"a.png", "image/png", "image"},
      {"a.GIF", "image/gif", "image"},
      {"a.bmp", "image/bmp", "image"},
      {"a.webp", "image/webp", "image"},
      {"a.jpeg", "image/jpeg", "image"},
      {"photo.JPG", "image/jpeg", "image"},
      {"a.svg", "image/svg+xml", "image"},
      {"a.mp3", "audio/mpeg", "audio"},
      {"a.wav", "audio/wav", "audio"},
      {"a.m4a", "audio/mp4", "audio"},
      {"a.aac", "audio/aac", "audio"},
      {"a.ogg", "audio/ogg", "audio"},
      {"a.mp4", "video/*", "video"},
      {"clip.MOV", "video/*", "video"},
      {"a.mkv", "video/*", "video"},
      {"a.avi", "video/*", "video"},
      {"a.webm", "video/*", "video"},
      {"a.md", "text/plain", "text"},
      {"a.ts", "text/plain", "text"},
      {"a.js", "text/plain", "text"},
      {"a.txt", "text/plain", "text"},
      {"a.csv", "text/plain", "text"},
      {"a.tsx", "text/plain", "text"},
      {"a.jsx", "text/plain", "text"},
      {"a.css", "text/plain", "text"},
      {"a.json", "text/plain", "text"},
      {"a.html", "text/plain", "text"},
      {"report.PDF", "application/pdf", "document"},
      {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "document"},
      {"a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "document"},
      {"a.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", "document"},
      {"/dir.d/.bashrc", "application/octet-stream", "binary"},
      {"archive.tar.gz", "application/octet-stream", "binary"},
      {"name.", "application/octet-stream", "binary"},
      {"noext", "application/octet-stream", "binary"},
      {"a.htm", "application/octet-stream", "binary"},
      {"a.flac", "application/octet-stream", "binary"},
      {"..", "application/octet-stream", "binary"},
  };
  for (const Case& c : cases) {
    MimeGuess guess = guess_mime_type(c.name);
    EXPECT_EQ(guess.mime, c.mime) << c.name;
    EXPECT_EQ(guess.kind, c.kind) << c.name;
  }
}

TEST(FileHash, EmptyKnownAndMissingFiles) {
  TempEnv env;
  write_file(env.root() / "empty", "");
  write_file(env.root() / "abc", "abc");
  auto empty = sha256_file_hex(env.root() / "empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  auto abc = sha256_file_hex(env.root() / "abc");
  ASSERT_TRUE(abc.ok());
  EXPECT_EQ(*abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto missing = sha256_file_hex(env.root() / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  // A pipe or a folder at the name is no file to digest: never waited on.
  ASSERT_EQ(::mkfifo((env.root() / "pipe").c_str(), 0600), 0);
  for (const char* name : {"pipe", ""}) {
    auto other = sha256_file_hex(env.root() / name);
    ASSERT_FALSE(other.ok()) << name;
    EXPECT_EQ(other.error(), "not a regular file") << name;
  }
}

TEST(FileHash, BlockBoundariesHashLikeOneRead) {
  // Two blocks and a bit: the streamed digest of a file of 'a's of this size.
  TempEnv env;
  write_file(env.root() / "big", std::string(65536 * 2 + 1, 'a'));
  write_file(env.root() / "same", std::string(65536 * 2 + 1, 'a'));
  write_file(env.root() / "other", std::string(65536 * 2, 'a') + "b");
  auto big = sha256_file_hex(env.root() / "big");
  auto same = sha256_file_hex(env.root() / "same");
  auto other = sha256_file_hex(env.root() / "other");
  ASSERT_TRUE(big.ok() && same.ok() && other.ok());
  EXPECT_EQ(*big, *same);
  EXPECT_NE(*big, *other);
  EXPECT_EQ(big->size(), 64u);
}

TEST(FileHash, PiecesHashAsTheirJoinedText) {
  struct Case {
    std::vector<std::string_view> pieces;
    std::string digest;
  };
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const Case cases[] = {
      {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{"", "abc", ""}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {{"a", "b", "c"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {{std::string_view(two_blocks).substr(0, 20), std::string_view(two_blocks).substr(20)},
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256_pieces_hex(c.pieces), c.digest) << c.pieces.size();
    std::string joined;
    for (std::string_view piece : c.pieces) joined += piece;
    EXPECT_EQ(sha256_text_hex(joined), c.digest) << joined;
  }
}

TEST(LogWindow, KeepsLinesWithinTheWindow) {
  // 2026-01-01T00:10:00Z in Unix milliseconds.
  const int64_t now = 1767226200000;
  struct Case {
    int64_t window;
    std::string line;
    bool kept;
  };
  const std::vector<Case> cases = {
      {1, R"({"ts":"2026-01-01T00:09:00Z"})", true},
      {1, R"({"ts":"2026-01-01T00:08:59.999Z"})", false},
      {0, R"({"ts":"2026-01-01T00:09:00Z"})", true},
      {0, R"({"ts":"2026-01-01T00:08:59.999Z"})", false},
      {-5, R"({"ts":"2026-01-01T00:09:00Z"})", true},
      {10, R"({"ts":"2026-01-01T00:00:00Z"})", true},
      {10, R"({"ts":"2026-01-01T08:00:00+08:00"})", true},
      {10, R"({"ts":"2025-12-31T16:00:00-08:00"})", true},
      {10, R"({"ts":"2026-01-01T07:59:59+08:00"})", false},
      {1, R"({"ts":"2027-01-01T00:00:00Z"})", true},
      // Our log writer stamps decimal milliseconds.
      {1, R"({"ts":"1767226140000"})", true},
      {1, R"({"ts":"1767226139999"})", false},
      {10, R"({"ts":1767226200000})", false},
      {10, R"({"ts":"2026-01-01T00:09:00"})", false},
      {10, R"({"ts":"2026-01-01 00:09:00"})", false},
      {10, R"({"ts":"2026-02-30T00:09:00Z"})", false},
      {10, R"({"ts":"yesterday"})", false},
      {10, R"({"level":"info"})", false},
      {10, "not json", false},
      {10, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_line_within_window(now, c.window, c.line), c.kept) << c.window << " " << c.line;
  }
  EXPECT_TRUE(log_line_within_window(INT64_MAX, 1, R"({"ts":"1767226200000"})") == false);
  EXPECT_TRUE(log_line_within_window(INT64_MIN, 1, R"({"ts":"1767226200000"})"));
}

// The file at `source` imported into the folder `dir` (made where missing),
// held open, as the import channels call it with the file they opened.
Result<fs::path> import_into(const fs::path& source, const fs::path& dir) {
  fs::create_directories(dir);
  auto held = HeldFolder::open_real(fs::canonical(dir));
  if (!held.ok()) return std::move(held).take_error();
  OwnedFd file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return Error{std::strerror(errno)};
  return import_file_data_into_folder(file.fd, source, *held);
}

TEST(FileImport, CopiesUnderATimeStampedName) {
  TempEnv env;
  fs::path source = env.root() / "docs" / "a.pdf";
  write_file(source, "pdf bytes");
  ::chmod(source.c_str(), 0640);
  fs::path dir = env.root() / "ws" / "imports";
  auto first = import_into(source, dir);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->parent_path(), fs::canonical(dir));
  std::string name = first->filename().string();
  size_t dash = name.find('-');
  ASSERT_NE(dash, std::string::npos);
  EXPECT_EQ(name.substr(dash), "-a.pdf");
  EXPECT_EQ(name.substr(0, dash).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(read_file(*first), "pdf bytes");
  EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(read_file(source), "pdf bytes");
  // Only the copy is left in the folder: no temporary file remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(FileImport, NeverOverwritesATakenName) {
  TempEnv env;
  fs::path source = env.root() / "a.txt";
  write_file(source, "new");
  fs::path dir = env.root() / "imports";
  // Occupy every name the next few milliseconds could give.
  auto probe = import_into(source, dir);
  ASSERT_TRUE(probe.ok());
  int64_t stamp = std::stoll(probe->filename().string());
  for (int64_t s = stamp + 1; s < stamp + 2000; ++s) write_file(dir / (std::to_string(s) + "-a.txt"), "old");
  std::vector<fs::path> copies;
  for (int i = 0; i < 5; ++i) {
    auto copy = import_into(source, dir);
    ASSERT_TRUE(copy.ok()) << copy.error();
    copies.push_back(*copy);
  }
  for (int64_t s = stamp + 1; s < stamp + 2000; ++s) {
    fs::path taken = fs::canonical(dir) / (std::to_string(s) + "-a.txt");
    bool is_copy = std::find(copies.begin(), copies.end(), taken) != copies.end();
    ASSERT_EQ(read_file(taken), is_copy ? "new" : "old") << taken;
  }
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(std::unique(copies.begin(), copies.end()), copies.end());
  for (const auto& copy : copies) EXPECT_EQ(read_file(copy), "new");
}

TEST(FileImport, FailuresGiveTheSystemTextAndLeaveNothing) {
  TempEnv env;
  fs::path dir = env.root() / "new" / "folder";
  fs::create_directories(dir);
  const HeldFolder held = HeldFolder::open_real(fs::canonical(dir)).value();
  // A folder opened for reading is no file to copy.
  OwnedFd folder(::open(env.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(folder.fd, 0);
  auto failed = import_file_data_into_folder(folder.fd, "a.pdf", held);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(FileImport, ANameThatIsNotUtf8IsReplaced) {
  TempEnv env;
  write_file(env.root() / "bad\xFF.txt", "x");
  auto copy = import_into(env.root() / "bad\xFF.txt", env.root() / "in");
  ASSERT_TRUE(copy.ok()) << copy.error();
  std::string name = copy->filename().string();
  size_t dash = name.find("-imported-");
  ASSERT_NE(dash, std::string::npos) << name;
  EXPECT_EQ(name.substr(0, dash).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(name.substr(dash + 10).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(read_file(*copy), "x");
}

TEST(PlaceholderSvg, WritesTheExactPicture) {
  TempEnv env;
  fs::path target = env.root() / "not" / "yet" / "cover.svg";
  ASSERT_TRUE(render_placeholder_cover_svg(target, "A & <B> \"C\" 'D'", "sub", "#E76F51").ok());
  const std::string expected =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"1365\" viewBox=\"0 0 1024 1365\" fill=\"none\">\n"
      "  <defs>\n"
      "    <linearGradient id=\"bg\" x1=\"0\" y1=\"0\" x2=\"1024\" y2=\"1365\" gradientUnits=\"userSpaceOnUse\">\n"
      "      <stop stop-color=\"#F9F6EF\"/>\n"
      "      <stop offset=\"1\" stop-color=\"#E76F51\"/>\n"
      "    </linearGradient>\n"
      "  </defs>\n"
      "  <rect width=\"1024\" height=\"1365\" fill=\"url(#bg)\"/>\n"
      "  <rect x=\"72\" y=\"72\" width=\"880\" height=\"1221\" rx=\"44\" fill=\"white\" fill-opacity=\"0.74\"/>\n"
      "  <rect x=\"128\" y=\"128\" width=\"768\" height=\"16\" rx=\"8\" fill=\"#E76F51\" fill-opacity=\"0.45\"/>\n"
      "  <text x=\"128\" y=\"300\" fill=\"#191919\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"84\" "
      "font-weight=\"700\">\n"
      "    <tspan x=\"128\" dy=\"0\">A &amp; &lt;B&gt; &quot;C&quot; &#39;D&#39;</tspan>\n"
      "  </text>\n"
      "  <text x=\"128\" y=\"420\" fill=\"#565656\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"34\" "
      "font-weight=\"400\">\n"
      "    <tspan x=\"128\" dy=\"0\">sub</tspan>\n"
      "  </text>\n"
      "  <rect x=\"128\" y=\"1040\" width=\"260\" height=\"88\" rx=\"24\" fill=\"#E76F51\" fill-opacity=\"0.18\"/>\n"
      "  <text x=\"164\" y=\"1097\" fill=\"#191919\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"30\" "
      "font-weight=\"600\">App Placeholder</text>\n"
      "</svg>";
  EXPECT_EQ(read_file(target), expected);
  // Replacing an existing file leaves no temporary file beside it.
  ASSERT_TRUE(render_placeholder_cover_svg(target, "t", "s", "<raw>").ok());
  EXPECT_NE(read_file(target).find("stop-color=\"<raw>\""), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zarvo
