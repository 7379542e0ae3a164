// The archive writer's form and limits: a 4 GiB (sparse) file refused before
// it is read while the archive stays readable, UTF-8 flagged names only when
// not ASCII, the fixed 1980 time in every header, and no permissions.
#include "file_refs/zip_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_env.h"
#include "support/zip_members.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

uint16_t le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
uint32_t le32(const std::string& bytes, size_t at) { return le16(bytes, at) | (uint32_t{le16(bytes, at + 2)} << 16); }

TEST(ZipWriter, AFourGibEntryIsRefusedAndTheArchiveStaysReadable) {
  testing::TempEnv env;
  write_file(env.root() / "a.txt", "first");
  fs::path huge = env.root() / "huge.bin";
  int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0);  // sparse: no disk used
  ::close(fd);
  fs::path target = env.root() / "out.zip";
  auto zip = ZipWriter::create(target);
  ASSERT_TRUE(zip.ok()) << zip.error();
  ASSERT_TRUE(zip->add_file("a.txt", env.root() / "a.txt").ok());
  auto refused = zip->add_file("huge.bin", huge);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kZipLargeFileText);
  EXPECT_FALSE(zip->add_file("dir", env.root()).ok());
  ASSERT_TRUE(zip->close().ok());
  int error = 0;
  zip_t* archive = zip_open(target.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << error;
  EXPECT_EQ(zip_get_num_entries(archive, 0), 1);
  zip_discard(archive);
}

TEST(ZipWriter, HeadersCarryTheFixedTimeAndTheUtf8FlagOnlyWhenNeeded) {
  testing::TempEnv env;
  write_file(env.root() / "a.txt", "a");
  fs::path target = env.root() / "out.zip";
  auto zip = ZipWriter::create(target);
  ASSERT_TRUE(zip->add_file("a.txt", env.root() / "a.txt").ok());
  ASSERT_TRUE(zip->add_file("图.txt", env.root() / "a.txt").ok());
  ASSERT_TRUE(zip->close().ok());
  std::string bytes = read_file(target);
  size_t second = 30 + 5 + le32(bytes, 18);  // after the first entry's header, name and data
  for (size_t local : {size_t{0}, second}) {
    ASSERT_EQ(le32(bytes, local), 0x04034b50u);
    EXPECT_EQ(le16(bytes, local + 8), 8);      // Deflate
    EXPECT_EQ(le16(bytes, local + 10), 0);     // 00:00:00
    EXPECT_EQ(le16(bytes, local + 12), 0x21);  // 1980-01-01
    EXPECT_EQ(le16(bytes, local + 28), 0);     // no extra field
  }
  EXPECT_EQ(le16(bytes, 6), 0);
  EXPECT_EQ(le16(bytes, second + 6), 1 << 11);
  size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  EXPECT_EQ(le16(bytes, central + 4), 20);      // made by MS-DOS: no permissions implied
  EXPECT_EQ(le32(bytes, central + 38), 0u);     // no external attributes
  EXPECT_EQ(le16(bytes, bytes.size() - 2), 0);  // no archive comment
}

TEST(ZipWriter, BytesFromMemoryBecomeEntries) {
  testing::TempEnv env;
  const fs::path path = env.root() / "bytes.zip";
  auto zip = ZipWriter::create(path);
  ASSERT_TRUE(zip.ok()) << zip.error();
  const std::string large(300 * 1024, 'z');  // more than one read chunk
  ASSERT_TRUE(zip->add_bytes("page-1.png", "picture").ok());
  ASSERT_TRUE(zip->add_bytes("empty.png", "").ok());
  ASSERT_TRUE(zip->add_bytes("large.png", large).ok());
  ASSERT_TRUE(zip->close().ok());
  using Members = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(testing::zip_members(path), (Members{{"page-1.png", "picture"}, {"empty.png", ""}, {"large.png", large}}));
}

}  // namespace
}  // namespace zarvo
