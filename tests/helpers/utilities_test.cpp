#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "helpers/error_text.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/path_list.h"
#include "helpers/prompt_resources.h"
#include "helpers/request_payload.h"
#include "helpers/sidecar_programs.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "http_utils/http_helpers.h"
#include "media/image_source.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(TextPaths, NormalFormsSlugsAndNames) {
  EXPECT_EQ(to_forward_slashes("/a//b/./c/"), "a/b/c");
  EXPECT_EQ(to_forward_slashes("a/../b"), "a/../b");
  // The plain forms keep every part as written.
  EXPECT_EQ(backslashes_to_slashes("\\a\\\\b\\.\\c"), "/a//b/./c");
  EXPECT_EQ(without_md_suffixes("notes/a.md.md"), "notes/a");
  EXPECT_EQ(without_md_suffixes("a.markdown"), "a.markdown");
  EXPECT_EQ(join_relative_paths("a\\", "/b/"), "a/b");
  EXPECT_EQ(join_relative_paths(".", "."), "");
  EXPECT_EQ(path_to_slug("notes\\2024.05\\draft.md"), "notes-2024-05-draft-md");
  EXPECT_EQ(path_to_slug("/"), "root");
  EXPECT_EQ(path_to_slug(".hidden"), "-hidden");
  EXPECT_EQ(sanitize_file_name("Q3: plan?"), "Q3- plan");
  EXPECT_EQ(sanitize_file_name("a--b"), "a-b");
  EXPECT_EQ(sanitize_file_name("..."), "root");
  EXPECT_EQ(sanitize_file_name("LPT1"), "item-LPT1");
  EXPECT_EQ(escape_html("&amp;<>\"'"), "&amp;amp;&lt;&gt;&quot;&#39;");
  EXPECT_EQ(ensure_markdown_file_name("posts\\new"), "posts/new.md");
  EXPECT_EQ(ensure_markdown_file_name("/"), "Untitled.md");
  EXPECT_EQ(file_title_or_untitled("notes/a.b.md"), "a.b");
  EXPECT_EQ(path_to_file_url("/tmp/a b"), "file:///tmp/a%20b");
  EXPECT_EQ(path_to_file_url("rel/x"), "file://rel/x");
}

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Names are cut to 120 characters and to Linux's 255 bytes per name (less
// the room a caller keeps for its prefix or suffix), always on a character
// boundary, so a long Chinese, emoji or mixed title still makes a file name.
TEST(TextPaths, LongNamesFitALinuxNameOnACharacterBoundary) {
  struct Case {
    const char* what;
    std::string text;
    size_t room;
    std::string expected;
  } cases[] = {
      {"ASCII keeps 120 characters", std::string(200, 'a'), 0, std::string(120, 'a')},
      {"40 CJK characters fit whole", repeated("字", 40), 0, repeated("字", 40)},
      {"82 CJK characters (246 bytes) fit whole", repeated("字", 82), 0, repeated("字", 82)},
      {"86 CJK characters are cut to 255 bytes", repeated("字", 86), 0, repeated("字", 85)},
      {"200 CJK characters keep 85", repeated("字", 200), 0, repeated("字", 85)},
      {"emoji of four bytes keep 63", repeated("😀", 100), 0, repeated("😀", 63)},
      {"mixed widths end on a whole character", "a" + repeated("字😀", 60), 0, "a" + repeated("字😀", 36)},
      {"room for a prefix and suffix", repeated("字", 100), 18, repeated("字", 79)},
      {"room larger than the limit", "name", 300, "root"},
  };
  for (const Case& c : cases) {
    std::string name = sanitize_file_name(c.text, c.room);
    EXPECT_EQ(name, c.expected) << c.what;
    EXPECT_LE(name.size() + (c.room < 255 ? c.room : 0), 255u) << c.what;
    EXPECT_TRUE(is_valid_utf8(name)) << c.what;
    EXPECT_LE(text_char_count(name), 120u) << c.what;
  }
  EXPECT_EQ(text_byte_prefix("a字b", 3), "a");
  EXPECT_EQ(text_byte_prefix("a字b", 4), "a字");
  EXPECT_EQ(text_byte_prefix("a字b", 99), "a字b");
}

TEST(TextPaths, JsonInModelAnswersAndFrontMatter) {
  EXPECT_EQ(extract_json_from_text("Sure:\n```json\n{\"a\":1}\n```\nbye"), (Json{{"a", 1}}));
  EXPECT_EQ(extract_json_from_text("[1,2]"), Json::array({1, 2}));
  EXPECT_EQ(extract_json_from_text("{\"a\":1} and {\"b\":2}"), std::nullopt);
  auto fm = parse_front_matter("---\r\ntitle: x\r\n---\r\n\r\nbody\r\n");
  ASSERT_TRUE(fm);
  EXPECT_EQ(fm->first, "---\ntitle: x\n---");
  EXPECT_EQ(fm->second, "body");
  EXPECT_TRUE(parse_front_matter("---\na\n...\nb"));
  EXPECT_FALSE(parse_front_matter("--- \na\n---\n"));
  EXPECT_FALSE(parse_front_matter("---\na\n"));
  EXPECT_EQ(join_front_matter("\n\n", std::string("---\na\n---\n")), "---\na\n---\n");
  EXPECT_EQ(join_front_matter("x\r\n", std::nullopt), "x\n");
}

TEST(TextBasics, SplitAsciiWordsCutsAtRunsOfAsciiWhiteSpace) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_ascii_words(""), Words{});
  EXPECT_EQ(split_ascii_words(" \t\n "), Words{});
  EXPECT_EQ(split_ascii_words("  0 9\t* *\v\f*\r\n"), (Words{"0", "9", "*", "*", "*"}));
  // Other white space (an ideographic blank) is part of a word.
  EXPECT_EQ(split_ascii_words("早\u3000报 x"), (Words{"早\u3000报", "x"}));
}

TEST(TextBasics, JoinTextsPutsTheSeparatorBetweenEveryTwoParts) {
  EXPECT_EQ(join_texts({}, "\n"), "");
  EXPECT_EQ(join_texts({"a"}, "\n"), "a");
  // Empty parts keep their place, also the first one.
  EXPECT_EQ(join_texts({"", "b", "", "d"}, "\n"), "\nb\n\nd");
  EXPECT_EQ(join_texts({"a", "b"}, ", "), "a, b");
}

TEST(PathList, EntriesInOrderWithoutTheEmptyOnes) {
  using Entries = std::vector<std::string>;
  EXPECT_EQ(path_list_entries("/usr/bin:/bin"), (Entries{"/usr/bin", "/bin"}));
  EXPECT_EQ(path_list_entries(":/a::b/c:"), (Entries{"/a", "b/c"}));
  EXPECT_EQ(path_list_entries("/only"), (Entries{"/only"}));
  EXPECT_EQ(path_list_entries(""), Entries{});
  EXPECT_EQ(path_list_entries(":::"), Entries{});
}

TEST(TimeIds, ParseDatetimeText) {
  auto p = [](Json v) { return parse_datetime_text(&v); };
  EXPECT_EQ(p(1'700'000'000), 1'700'000'000'000);
  EXPECT_EQ(p(1'700'000'000'000), 1'700'000'000'000);
  EXPECT_EQ(p(" 1700000000 "), 1'700'000'000'000);
  EXPECT_EQ(p(0), std::nullopt);
  EXPECT_EQ(p(-5), std::nullopt);
  EXPECT_EQ(p("0"), std::nullopt);
  EXPECT_EQ(p(1.5), std::nullopt);
  EXPECT_EQ(p("2024-05-01T08:00:00+08:00"), 1'714'521'600'000);
  EXPECT_EQ(p("2024-05-01 08:00:00"), 1'714'550'400'000);
  EXPECT_EQ(p("2024/05/01 08:00:00"), 1'714'550'400'000);
  EXPECT_EQ(p("2024-05-01"), std::nullopt);
  EXPECT_EQ(p("yesterday"), std::nullopt);
  EXPECT_EQ(p("+"), std::nullopt);
  EXPECT_LT(*p("1969-12-31T23:59:59Z"), 0);
  EXPECT_EQ(parse_datetime_text(nullptr), std::nullopt);
  EXPECT_NE(timestamped_id("media"), timestamped_id("media"));
}

TEST(SmallConversions, MergeParseAndNames) {
  Json t;
  merge_json_object(t, Json{{"a", 1}});
  EXPECT_EQ(t, (Json{{"a", 1}}));
  Json arr = Json::array({1});
  merge_json_object(arr, Json(3));
  EXPECT_EQ(arr, Json::object());
  Json ab{{"a", 1}, {"b", 2}};
  merge_json_object(ab, Json{{"b", 3}});
  EXPECT_EQ(ab, (Json{{"a", 1}, {"b", 3}}));
  EXPECT_EQ(parse_optional_i64(" 42 "), 42);
  EXPECT_EQ(parse_optional_i64("+7"), 7);
  EXPECT_EQ(parse_optional_i64("-"), std::nullopt);
  EXPECT_EQ(parse_optional_i64("4.2"), std::nullopt);
  EXPECT_EQ(parse_optional_i64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_optional_i64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_optional_i64("-9223372036854775808"), INT64_MIN);
  struct Named {
    std::string name;
  };
  std::set<std::string> names;
  collect_lowercase_names(names, std::vector<Named>{{"Writer"}, {"WRITER"}, {"Élan"}});
  EXPECT_EQ(names, (std::set<std::string>{"writer", "Élan"}));
}

TEST(FileUtils, JsonFilesAndPackageEntries) {
  testing::TempEnv env;
  fs::path file = env.root() / "a" / "b" / "c.json";
  ASSERT_TRUE(save_json_file(file, Json{{"b", 1}, {"a", 2}}).ok());
  EXPECT_EQ(testing::read_file(file), "{\n  \"a\": 2,\n  \"b\": 1\n}");
  testing::write_file(env.root() / "null.json", "null");
  EXPECT_EQ(read_json_or_default(env.root() / "null.json", Json{{"x", 1}}), Json(nullptr));
  testing::write_file(env.root() / "two.json", "1 2");
  EXPECT_EQ(read_json_or_default(env.root() / "two.json", Json(7)), Json(7));
  testing::write_file(env.root() / "bom.json", "\xEF\xBB\xBF{}");
  EXPECT_EQ(read_json_or_default(env.root() / "bom.json", Json(7)), Json(7));
  for (const char* bad : {"../outside.md", "/abs.md", "C:/x.md", "", "a//b", "a/", "./a"}) {
    auto st = write_package_entry(env.root() / "pkg", bad, "x");
    ASSERT_FALSE(st.ok()) << bad;
    EXPECT_EQ(st.error(), "Invalid package entry");
  }
  EXPECT_EQ(safe_relative_path("pages\\p1.html"), "pages/p1.html");
  ASSERT_TRUE(write_package_entry(env.root() / "pkg", "pages/p1.html", "<p>").ok());
  EXPECT_EQ(read_relative_text_file(env.root() / "pkg", "pages/p1.html"), "<p>");
  testing::write_file(env.root() / "bad.txt", "\xff\xfe");
  EXPECT_EQ(read_utf8_file(env.root() / "bad.txt"), std::nullopt);
  // A pipe at the name is no file: its reader is not held until someone
  // writes to it. A folder is none either.
  ASSERT_EQ(::mkfifo((env.root() / "pipe.md").c_str(), 0600), 0);
  EXPECT_EQ(read_utf8_file(env.root() / "pipe.md"), std::nullopt);
  EXPECT_EQ(read_utf8_file(env.root() / "pkg"), std::nullopt);
}

TEST(JsonMembers, TextsFlagsAndSettingsHeldAsText) {
  const Json object = {{"k", "  x "},         {"n", 5},       {"blank", " \t"},  {"flag", true},
                       {"flag_text", "true"}, {"baseUrl", 7}, {"base_url", "u"}, {"preset_id", " p "}};
  EXPECT_EQ(json_non_empty_string(object, "k"), "x");
  EXPECT_EQ(json_non_empty_string(Json{{"k", 5}}, "k"), std::nullopt);
  for (const char* absent : {"n", "blank", "missing", "flag"}) {
    EXPECT_EQ(json_non_empty_string(object, absent), std::nullopt) << absent;
    EXPECT_EQ(json_text(object, absent), "") << absent;
  }
  EXPECT_EQ(json_non_empty_string(Json::array({"k"}), "k"), std::nullopt);
  EXPECT_EQ(json_bool_member(object, "flag"), true);
  EXPECT_EQ(json_bool_member(object, "flag_text"), std::nullopt);
  EXPECT_EQ(json_self_text(Json(" s ")), "s");
  EXPECT_EQ(json_self_text(Json("  ")), std::nullopt);
  // The snake_case form is read only when the camelCase member is absent.
  EXPECT_EQ(json_str_camel_or_snake(object, "baseUrl"), "");
  EXPECT_EQ(json_str_camel_or_snake(object, "presetId"), "p");
  EXPECT_EQ(first_payload_text(&object, {"n", "blank", "k"}), "x");
  EXPECT_EQ(first_payload_text(nullptr, {"k"}), std::nullopt);

  struct Case {
    Json setting;
    std::optional<Json> parsed;
  };
  for (const Case& c : std::vector<Case>{
           {Json(" [1] "), Json::array({1})},
           {Json("{\"a\": 1}"), Json{{"a", 1}}},
           {Json("   "), std::nullopt},
           {Json("[1] x"), std::nullopt},
           {Json("\xEF\xBB\xBF[1]"), std::nullopt},  // a byte-order mark is no white space
           {Json(5), std::nullopt},
       }) {
    EXPECT_EQ(parse_json_setting(Json{{"x_json", c.setting}}, "x_json"), c.parsed) << c.setting.dump();
  }
  EXPECT_EQ(parse_json_setting(Json::object(), "x_json"), std::nullopt);
}

struct ExamplePayload {
  std::string mode = "none";
  std::optional<std::string> name;
  bool force = false;
  std::optional<int64_t> limit;
  Json extra;
  std::string label = "default";
  static constexpr std::string_view record_name = "ExamplePayload";
  static constexpr auto record_fields() {
    using R = ExamplePayload;
    return std::tuple{field("mode", &R::mode),   field("name", &R::name),
                      field("force", &R::force), field("limit", &R::limit),
                      field("extra", &R::extra), field("labelText", &R::label, kDefault, "label_text")};
  }
};

TEST(RequestPayload, LenientReadingKeepsTheDefaultOfEveryUnreadableMember) {
  struct Case {
    Json payload;
    std::string mode;
    std::optional<std::string> name;
    bool force;
    std::optional<int64_t> limit;
    Json extra;
    std::string label;
  };
  for (const Case& c : std::vector<Case>{
           {Json{{"mode", " fast "}, {"name", " n "}, {"force", true}, {"limit", -3}, {"extra", {1}}, {"labelText", "l"}},
            "fast", "n", true, -3, Json::array({1}), "l"},
           {Json{{"mode", "  "}, {"name", ""}, {"force", "yes"}, {"limit", 1.5}, {"extra", nullptr}}, "none",
            std::nullopt, false, std::nullopt, nullptr, "default"},
           {Json{{"mode", 1}, {"name", 2}, {"force", 0}, {"limit", "20"}, {"extra", "x"}}, "none", std::nullopt, false,
            std::nullopt, "x", "default"},
           {Json{{"limit", 18446744073709551615ull}}, "none", std::nullopt, false, std::nullopt, nullptr, "default"},
           // The first of a key and its alias that is present decides.
           {Json{{"label_text", "snake"}}, "none", std::nullopt, false, std::nullopt, nullptr, "snake"},
           {Json{{"labelText", 5}, {"label_text", "snake"}}, "none", std::nullopt, false, std::nullopt, nullptr,
            "default"},
           {Json::array({"fast", "n"}), "none", std::nullopt, false, std::nullopt, nullptr, "default"},
           {Json("fast"), "none", std::nullopt, false, std::nullopt, nullptr, "default"},
           {Json(nullptr), "none", std::nullopt, false, std::nullopt, nullptr, "default"},
       }) {
    auto read = read_lenient_payload<ExamplePayload>(c.payload);
    EXPECT_EQ(read.mode, c.mode) << c.payload.dump();
    EXPECT_EQ(read.name, c.name) << c.payload.dump();
    EXPECT_EQ(read.force, c.force) << c.payload.dump();
    EXPECT_EQ(read.limit, c.limit) << c.payload.dump();
    EXPECT_EQ(read.extra, c.extra) << c.payload.dump();
    EXPECT_EQ(read.label, c.label) << c.payload.dump();
  }
}

TEST(RequestPayload, StrictReadingFailsWithTheRecordReadersText) {
  auto wrong = read_strict_payload<ExamplePayload>(Json{{"mode", 5}});
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "invalid type: integer `5`, expected a string");
  auto missing = read_strict_payload<ExamplePayload>(Json{{"name", "n"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing field `mode`");
  auto other = read_strict_payload<ExamplePayload>(Json("x"));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "invalid type: string \"x\", expected struct ExamplePayload");
}

// A caller tells a payload it must not accept from a failure of its own by
// the kind: every refusal of the reader and of the bounds is invalid input.
TEST(RequestPayload, ARefusedPayloadIsInvalidInput) {
  for (const Json& payload : {Json{{"mode", 5}}, Json{{"name", "n"}}, Json("x")})
    EXPECT_EQ(read_strict_payload<ExamplePayload>(payload).error_kind(), ErrorKind::InvalidInput) << payload.dump();
  EXPECT_EQ(check_text_bound(std::string(kMaxShortTextChars + 1, 'a'), "名称").error_kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(check_size_bound(64 * 1024 + 1, "登录会话").error_kind(), ErrorKind::InvalidInput);
}

TEST(JsonText, OneValueWithinTheReadersBudget) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    bool parses;
  };
  for (const Case& c : std::vector<Case>{
           {" {\"a\": [1, 2.5, \"x\"]}\n\n", true},
           {"null", true},
           {nested(127), true},
           {nested(128), false},
           {nested(200), false},
           {nested(1000000), false},
           {"\xEF\xBB\xBF{}", false},
           {"{} x", false},
           {"1 2", false},
           {"", false},
           {"\f{}", false},  // only the four JSON white-space bytes
           {"\"\xff\"", false},
           {"\"\xE8\xB7\xAF\"", true},
       }) {
    EXPECT_EQ(parse_json_value(c.text).has_value(), c.parses) << c.text.substr(0, 40);
  }
  EXPECT_EQ(parse_json_value("{\"a\": 1, \"a\": 2}"), (Json{{"a", 2}}));
  testing::TempEnv env;
  testing::write_file(env.root() / "deep.json", nested(200));
  EXPECT_EQ(read_json_or_default(env.root() / "deep.json", Json(7)), Json(7));
}

TEST(PromptResources, FoldersTemplatesAndHostBlock) {
  testing::TempEnv env;
  fs::path exe = env.root() / "app";
  testing::write_file(exe / "library" / "t.txt", "   ");
  testing::write_file(exe / "resources" / "prompts" / "library" / "t.txt", " found \n");
  auto dirs = prompt_resource_dirs_for(resource_roots_for(exe), env.root() / "src");
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], exe / "library");
  EXPECT_EQ(read_prompt_resource_in(dirs, "t.txt"), "found");
  auto none = prompt_resource_dirs_for({}, env.root() / "src");
  EXPECT_EQ(none, std::vector<fs::path>{env.root() / "src" / "prompts" / "library"});
  EXPECT_EQ(read_prompt_resource_in(none, "t.txt"), std::nullopt);
  EXPECT_EQ(render_prompt_template("{{name}} {name} {{other}}", {{"name", "Ann"}}), "Ann Ann {{other}}");
  // A value holding a later pair's placeholder is filled by it, an earlier
  // one's stays; a placeholder a value's end makes with the text after it
  // is filled too.
  EXPECT_EQ(render_prompt_template("{{a}} {{b}}", {{"a", "{{b}} {a}"}, {"b", "B"}}), "B B {a} B");
  EXPECT_EQ(render_prompt_template("{{a}}b}} {{b}}", {{"a", "{{"}, {"b", "B"}}), "B B");
  EXPECT_EQ(render_prompt_template("{x}", {{"a", "1"}, {"x", "{{a}}"}}), "{{a}}");
  // Against the rule itself (each pair's two forms replaced in the whole
  // text in turn), with placeholders found once, a few times and often.
  auto by_the_rule = [](std::string text, const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [key, value] : pairs) {
      text = replace_all(text, "{{" + key + "}}", value);
      text = replace_all(text, "{" + key + "}", value);
    }
    return text;
  };
  for (int times : {1, 3, 8, 9, 40}) {
    std::string many;
    for (int i = 0; i < times; ++i) many += "<{{a}}|{b}>{";
    const std::vector<std::pair<std::string, std::string>> pairs = {{"a", "x{a}{{b"}, {"b", "{b}y}}"}, {"c", "{b}"}};
    EXPECT_EQ(render_prompt_template(many + "{{c}}b}}", pairs), by_the_rule(many + "{{c}}b}}", pairs)) << times;
  }
  std::string block = host_environment_prompt(current_host_environment());
  EXPECT_NE(block.find("- Host OS: linux\n- Path style: posix\n- Path separator: /\n"), std::string::npos);
  EXPECT_NE(block.find("- Executable suffix: (none)\n- Default line ending: lf\n"), std::string::npos);
}

TEST(Sidecar, LookupOrderAndOnlyExecutables) {
  testing::TempEnv env;
  auto make_exec = [](const fs::path& p) {
    testing::write_file(p, "#!/bin/sh\n");
    ::chmod(p.c_str(), 0755);
  };
  fs::path res = env.root() / "res";
  std::string triple(build_target_triple());
  make_exec(res / "binaries" / ("ffmpeg-" + triple));
  make_exec(res / "binaries" / "ffmpeg");
  EXPECT_EQ(resolve_sidecar_binary_in(res, env.root() / "none", std::nullopt, "ffmpeg").value(),
            res / "binaries" / ("ffmpeg-" + triple));
  EXPECT_FALSE(resolve_sidecar_binary_in(std::nullopt, env.root() / "none", std::nullopt, "ffmpeg").ok());
  fs::path bin = env.root() / "bin";
  make_exec(bin / ("ffprobe-" + triple));
  testing::write_file(bin / "ffprobe", "not executable");
  auto missing = resolve_sidecar_binary_in(std::nullopt, env.root() / "none", ":" + bin.string(), "ffprobe");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "ffprobe binary is not bundled for " + triple + " and was not found in PATH");
  ::chmod((bin / "ffprobe").c_str(), 0755);
  EXPECT_EQ(resolve_sidecar_binary_in(std::nullopt, env.root() / "none", bin.string(), "ffprobe").value(),
            bin / "ffprobe");
  EXPECT_TRUE(remove_rendered_pages_folder({}).ok());
}

TEST(ImageSource, DataUrlsLocalFilesAndErrors) {
  testing::TempEnv env;
  fs::create_directories(env.root() / "images");
  fs::create_directories(env.root() / "other");
  const HeldFolder out = HeldFolder::open_real(fs::canonical(env.root() / "images")).value();
  const HeldFolder other = HeldFolder::open_real(fs::canonical(env.root() / "other")).value();
  auto a = load_image_source("data:image/gif;base64,R0lGODlh", out);
  auto b = load_image_source("data:image/tiff;base64,R0lGODlh", out);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->extension(), ".gif");
  EXPECT_EQ(b->extension(), ".png");
  EXPECT_NE(*a, *b);
  EXPECT_EQ(load_image_source("data:nocomma", out).error(), "无效 data URL");
  EXPECT_EQ(load_image_source("Data:image/png;base64,AA==", out).error(), "未找到可用图片源");
  EXPECT_EQ(load_image_source("   ", out).error(), "未找到可用图片源");
  EXPECT_EQ(load_image_source(a->string(), other).value(), *a);
  EXPECT_EQ(image_extension_from_url("https://x/a/PIC.JPEG?x=1"), "jpg");
  EXPECT_EQ(image_extension_from_url("https://x/a/file.pdf"), "pdf");
  EXPECT_EQ(image_extension_from_bytes("<!doctype html><p>404</p>"), "png");
  EXPECT_EQ(image_extension_from_bytes(std::string(5000, ' ') + "<svg>"), "svg");
}

TEST(HttpHelpers, ErrorsAndEncodings) {
  auto e = extract_error_message(400, Json{{"error", {{"message", "bad"}, {"code", 7}}}});
  EXPECT_EQ(e.message, "bad");
  EXPECT_EQ(e.code, "7");
  auto top = extract_error_message(400, Json{{"error", "plain"}, {"code", 1.5}, {"status", 429}});
  EXPECT_EQ(top.message, "plain");
  EXPECT_EQ(top.code, "429");
  auto empty = http_json_error_from_response(502, "  ");
  EXPECT_EQ(empty.message, "HTTP 502");
  EXPECT_EQ(empty.raw, "");
  EXPECT_FALSE(empty.code);
  EXPECT_EQ(format_http_error_message("x", HttpJsonError{"m", "  ", std::nullopt, 500}), "x failed: HTTP 500 m");
  EXPECT_EQ(decode_base64_lenient("aGVsbG8=").value(), "hello");
  EXPECT_EQ(decode_base64_lenient("aGVs\nbG8").value(), "hello");
  EXPECT_FALSE(decode_base64_lenient("aGVsbG8-").ok());
  EXPECT_EQ(percent_encode("a~.+/% é"), "a~.%2B%2F%25%20%C3%A9");
  EXPECT_EQ(trim_trailing_slashes(" http://a// "), "http://a");
  EXPECT_EQ(normalize_anthropic_base_url("https://api.anthropic.com/"), "https://api.anthropic.com/v1");
  EXPECT_EQ(normalize_anthropic_base_url("https://api.anthropic.com/x"), "https://api.anthropic.com/x");
  EXPECT_EQ(normalize_anthropic_base_url("https://other.example/"), "https://other.example");
}

}  // namespace
}  // namespace zarvo
