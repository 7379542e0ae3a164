// Sealed credentials when the key file is damaged or another key sealed them:
// nothing is overwritten and no sealed value is turned into "".
#include "records/credential_protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "records/record.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct Binding {
  std::string id;
  std::string secret;
  bool operator==(const Binding&) const = default;
  static constexpr std::string_view record_name = "Binding";
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Binding::id), field("secret", &Binding::secret, kSecret)};
  }
};

// Each case gets key files of its own (keys are cached by path for the process).
class CredentialKey : public ::testing::Test {
 protected:
  void use_key(const fs::path& path) { set_credential_key_path_for_tests(path.string()); }
  void TearDown() override { set_credential_key_path_for_tests(""); }
  std::vector<fs::path> files_named(const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(env.root()))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
    return out;
  }
  testing::TempEnv env;
};

TEST_F(CredentialKey, DamagedKeyFileIsMovedAsideNotOverwritten) {
  fs::path key = env.root() / "damaged.key";
  testing::write_file(key, "short");  // fewer bytes than a key
  use_key(key);
  std::string sealed = protect_credential("hunter2-secret");
  EXPECT_TRUE(is_protected_credential(sealed));
  EXPECT_EQ(restore_credential(sealed), "hunter2-secret");

  auto aside = files_named("damaged.key.corrupt-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::read_file(aside[0]), "short");
  EXPECT_EQ(fs::file_size(key), 32u);
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CredentialKey, KeyFileThatCannotBeReadIsLeftAlone) {
  fs::path key = env.root() / "folder.key";
  fs::create_directories(key / "inside");  // opens, but cannot be read as a file
  use_key(key);
  std::string sealed = protect_credential("still-sealed-for-this-run");
  EXPECT_EQ(restore_credential(sealed), "still-sealed-for-this-run");
  EXPECT_TRUE(fs::is_directory(key / "inside"));
  EXPECT_TRUE(files_named("folder.key.corrupt-").empty());
}

// A named pipe under the key's name would hold the start for good, and a link
// to /dev/zero would give a key of zeros: each is moved aside and a key of
// its own is made in its place.
TEST_F(CredentialKey, PipeOrDeviceInPlaceOfTheKeyIsMovedAside) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& key, const fs::path& root);
  } cases[] = {
      {"fifo.key", [](const fs::path& key, const fs::path&) { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); }},
      {"zero.key", [](const fs::path& key, const fs::path&) { fs::create_symlink("/dev/zero", key); }},
      {"linked-fifo.key",
       [](const fs::path& key, const fs::path& root) {
         ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
         fs::create_symlink(root / "pipe", key);
       }},
  };
  for (const Case& c : cases) {
    fs::path key = env.root() / c.name;
    c.make(key, env.root());
    use_key(key);
    std::string sealed = protect_credential("sealed-despite-a-pipe");
    EXPECT_EQ(restore_credential(sealed), "sealed-despite-a-pipe") << c.name;
    EXPECT_EQ(files_named(std::string(c.name) + ".corrupt-").size(), 1u) << c.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(key))) << c.name;
    EXPECT_EQ(fs::file_size(key), 32u) << c.name;
  }
}

TEST_F(CredentialKey, ValueSealedWithAnotherKeyStaysSealedThroughASave) {
  use_key(env.root() / "first.key");
  Binding original{"b1", "the-real-secret"};
  std::string stored = record_text(original);
  ASSERT_EQ(stored.find("the-real-secret"), std::string::npos);

  // The next run has another key: the value cannot be opened.
  use_key(env.root() / "second.key");
  auto loaded = read_record_text<Binding>(stored);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  restore_record_credentials(*loaded);
  EXPECT_TRUE(is_protected_credential(loaded->secret));
  // Saved again, the sealed text is written back as it was.
  EXPECT_EQ(record_text(*loaded), stored);

  // With the first key back it opens again.
  use_key(env.root() / "first.key");
  restore_record_credentials(*loaded);
  EXPECT_EQ(loaded->secret, "the-real-secret");
}

TEST_F(CredentialKey, PlainAndBrokenValues) {
  use_key(env.root() / "plain.key");
  struct Case {
    std::string stored, restored;
  } cases[] = {
      {"plain-from-an-older-file", "plain-from-an-older-file"},
      {"", ""},
      {std::string(kProtectedPrefix) + "!!not base64!!", std::string(kProtectedPrefix) + "!!not base64!!"},
      {std::string(kProtectedPrefix) + "QUJD", std::string(kProtectedPrefix) + "QUJD"},  // shorter than a seal
  };
  for (const auto& c : cases) EXPECT_EQ(restore_credential(c.stored), c.restored) << c.stored;
  // A plain value from an older file is sealed by the next save.
  std::string text = record_text(Binding{"b2", "plain-from-an-older-file"});
  EXPECT_EQ(text.find("plain-from-an-older-file"), std::string::npos);
  auto back = read_record_text<Binding>(text);
  ASSERT_TRUE(back.ok());
  restore_record_credentials(*back);
  EXPECT_EQ(back->secret, "plain-from-an-older-file");
}

}  // namespace
}  // namespace zarvo
