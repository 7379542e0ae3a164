// Session file names (ids that sanitise alike, long ids, earlier names taken
// over) and the shared text helpers: the summary line, text compaction and
// the ordering of millisecond texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/session_file_names.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;
using testing::write_file;

TEST(SessionFileNames, IdsThatSanitiseAlikeGetNamesOfTheirOwn) {
  std::string a = session_file_stem("context-session:a:b-c");
  std::string b = session_file_stem("context-session:a-b:c");
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    ASSERT_EQ(name.size(), std::string("context-session-a-b-c").size() + 13) << name;
    EXPECT_TRUE(name.starts_with("context-session-a-b-c-")) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", name.size() - 12), std::string::npos) << name;
  }
  // The same id always gives the same name.
  EXPECT_EQ(session_file_stem("context-session:a:b-c"), a);
}

TEST(SessionFileNames, PlainIdsKeepTheirNameAndEveryNameFitsLinux) {
  EXPECT_EQ(session_file_stem("session-1700000000000"), "session-1700000000000");
  EXPECT_TRUE(session_file_stem("CON").starts_with("item-CON-"));
  std::string cjk;
  for (int i = 0; i < 120; ++i) cjk += "会";
  std::string long_ascii(300, 'x');
  for (const std::string& id : {cjk, long_ascii, cjk + "x", std::string(199, 'y') + "会"}) {
    std::string name = session_file_stem(id);
    EXPECT_LE(name.size(), 200u) << id.size();
    EXPECT_TRUE(is_valid_utf8(name)) << name;
    EXPECT_LE(name.size() + std::string(".jsonl.tmp").size(), 255u);
  }
  // Two long ids that differ only past the cut still differ.
  EXPECT_NE(session_file_stem(std::string(300, 'x') + "1"), session_file_stem(std::string(300, 'x') + "2"));
}

TEST(SessionFileNames, EarlierNamesAreTakenOverOnlyForTheirOwnSession) {
  TempEnv env;
  fs::path dir = env.root() / "session-bundles";
  const std::string id = "context-session:doc:a.b";
  fs::path current = dir / (session_file_stem(id) + ".json");

  // Under the plain sanitised name, a file of this session is taken over ...
  fs::path plain = dir / (sanitize_file_name(id) + ".json");
  write_file(plain, "{\"sessionId\":\"context-session:doc:a.b\",\"n\":1}");
  auto path = session_runtime_file_path(dir, id, "json");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, current);
  EXPECT_EQ(read_file(current), "{\"sessionId\":\"context-session:doc:a.b\",\"n\":1}");
  EXPECT_FALSE(fs::exists(plain));

  // ... and once the current name exists, nothing else is renamed.
  write_file(plain, "{\"sessionId\":\"context-session:doc:a.b\",\"n\":2}");
  ASSERT_TRUE(session_runtime_file_path(dir, id, "json").ok());
  EXPECT_TRUE(fs::exists(plain));
  EXPECT_NE(read_file(current).find("\"n\":1"), std::string::npos);

  // A file of another session that sanitises alike stays where it is.
  const std::string other = "context-session:doc-a:b";
  fs::path other_plain = dir / (sanitize_file_name(other) + ".json");
  ASSERT_EQ(other_plain, plain);
  path = session_runtime_file_path(dir, other, "json");
  ASSERT_TRUE(path.ok());
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_TRUE(fs::exists(plain));

  // A transcript under the slug name (snake_case lines) is taken over too.
  const std::string dotted = "session.1";
  fs::path slug = legacy_session_runtime_file_path(dir, dotted, "jsonl");
  EXPECT_EQ(slug.filename(), "session-1.jsonl");
  write_file(slug, "{\"type\":\"metadata\",\"session_id\":\"session.1\"}\n");
  path = session_runtime_file_path(dir, dotted, "jsonl");
  ASSERT_TRUE(path.ok());
  EXPECT_NE(*path, slug);
  EXPECT_FALSE(fs::exists(slug));
  EXPECT_TRUE(fs::exists(*path));
}

TEST(SessionTextHelpers, CompareNumericText) {
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering want;
  };
  const Case cases[] = {
      {"999", "1000", std::strong_ordering::less},
      {"+5", "5", std::strong_ordering::equal},
      {"-1", "0", std::strong_ordering::less},
      {"-", "0", std::strong_ordering::less},                     // "-" does not parse: bytes
      {"", "0", std::strong_ordering::less},                      // empty is a prefix
      {"abc", "1", std::strong_ordering::greater},                // bytes
      {"+-5", "5", std::strong_ordering::less},                   // not a number: bytes
      {"19223372036854775808", "2", std::strong_ordering::less},  // overflow: bytes
      {"9223372036854775807", "9", std::strong_ordering::greater},
      {" 5", "5", std::strong_ordering::less},  // spaces do not parse
  };
  for (const auto& c : cases) EXPECT_EQ(compare_numeric_text(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(SessionTextHelpers, CompactText) {
  struct Case {
    std::string text;
    size_t max;
    std::string want;
  };
  std::string hundred(100, 'a');
  const Case cases[] = {
      {"  one\n\ttwo  ", 80, "one two"},
      {hundred, 80, std::string(79, 'a') + "\u2026"},
      {std::string(80, 'b'), 80, std::string(80, 'b')},
      {std::string(81, 'b'), 80, std::string(79, 'b') + "\u2026"},
      {"会会会会", 3, "会会\u2026"},
      {"a\u3000b", 10, "a b"},  // ideographic space is white space
      {"", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_text(c.text, c.max), c.want) << c.text;
}

TEST(SessionTextHelpers, FirstUserMessageSummary) {
  auto msg = [](const char* role, Json content) { return Json{{"role", role}, {"content", std::move(content)}}; };
  struct Case {
    std::vector<Json> messages;
    std::string want;
  };
  const Case cases[] = {
      {{msg("assistant", "hi"), msg("user", " first\n one "), msg("user", "second")}, "first one"},
      {{msg("user", Json::array({Json{{"type", "text"}}})), msg("user", "later")}, ""},
      {{msg("assistant", "only")}, ""},
      {{Json("not an object"), msg("user", std::string(100, 'x'))}, std::string(79, 'x') + "\u2026"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(first_user_message_summary(c.messages), c.want);
}

}  // namespace
}  // namespace zarvo
