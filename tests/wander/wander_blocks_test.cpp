// The wander blocks on their own: reply extraction and normalisation, the
// checks and their feedback, seeded picks, keyword forms and scores, the
// material texts and the index status of a planted catalog.
#include <gtest/gtest.h>


#include <filesystem>

#include "helpers/sqlite_statement.h"
#include "support/temp_env.h"
#include "wander/wander_bundle.h"
#include "wander/wander_checks.h"
#include "wander/wander_history.h"
#include "wander/wander_index_status.h"
#include "wander/wander_picks.h"
#include "wander/wander_reply.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

Json full_idea() {
  return Json{{"content_direction", "写给新手卖家的定价小实验"},
              {"topic", {{"title", "三块钱的差价"}, {"connections", {1, 2}}}},
              {"direction_frame",
               {{"target_reader", "新手卖家"},
                {"core_tension", "怕贵又怕亏"},
                {"angle", "小实验"},
                {"material_entry", "一条评论"}}}};
}

TEST(WanderReply, Extraction) {
  struct Case {
    std::string answer;
    std::optional<Json> want;
  } cases[] = {
      {"```json\n{\"a\":1}\n```", Json{{"a", 1}}},
      {"好的：{\"a\":1} 以上。", Json{{"a", 1}}},
      {"```JSON\n{\"a\":1}\n```", Json{{"a", 1}}},
      {"no json here", std::nullopt},
      {"} before {", std::nullopt},
      {"[1,2]", Json::array({1, 2})},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_wander_json(c.answer), c.want) << c.answer;
}

TEST(WanderReply, NormalisationRules) {
  Json odd{{"topic", {{"title", "  T  "}, {"connections", {"2", 5, 0, 2.5, "x", "+1", 2}}}},
           {"thinking_process", {" a", "b", "", 3, "c", "d", "e", "f", "g"}},
           {"direction_frame", "text"},
           {"directionFrame", {{"target_reader", "r"}}}};
  Json single = parse_wander_reply(odd, false);
  EXPECT_EQ(single["topic"]["connections"], Json::array({2, 3, 1}));
  EXPECT_EQ(single["topic"]["title"], "T");
  EXPECT_EQ(single["thinking_process"], Json::array({"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(single["direction_frame"]["target_reader"], "");
  EXPECT_FALSE(single.contains("options"));

  Json composed = parse_wander_reply(
      Json{{"content_direction", "  "},
           {"direction_frame",
            {{"targetReader", "读者"}, {"core_tension", "矛盾"}, {"angle", "角度"}, {"materialEntry", "切口"}}}},
      false);
  EXPECT_EQ(composed["content_direction"], "面向读者，围绕「矛盾」展开；叙事角度是角度；素材切口是切口。");

  Json nested = parse_wander_reply(Json{{"content_direction", R"({"topic":{"title":"Inner"}})"}}, false);
  EXPECT_EQ(nested["topic"]["title"], "Inner");
  EXPECT_EQ(nested["content_direction"], R"({"topic":{"title":"Inner"}})");

  Json five = Json{{"options", Json::array({full_idea(), full_idea(), full_idea(), full_idea(), full_idea()})},
                   {"selected_index", 4}};
  Json multi = parse_wander_reply(five, true);
  EXPECT_EQ(multi["options"].size(), 3u);
  EXPECT_EQ(multi["selected_index"], 0);
  Json from_top =
      parse_wander_reply(Json{{"options", Json::array()}, {"choices", {full_idea()}}, {"title", "Top"}}, true);
  EXPECT_EQ(from_top["options"].size(), 1u);
  EXPECT_EQ(from_top["topic"]["title"], "Top");
}

TEST(WanderChecks, IssuesAndFeedback) {
  EXPECT_TRUE(collect_wander_issues(parse_wander_reply(full_idea(), false), false).empty());
  Json prose = parse_wander_reply(Json{{"content_direction", "只是一段话"}}, false);
  Json issues = collect_wander_issues(prose, false);
  ASSERT_EQ(issues.size(), 5u);
  EXPECT_EQ(issues[0]["code"], "generic_title");
  EXPECT_EQ(issues[1]["path"], "result.direction_frame.target_reader");
  // One sentence per reason.
  EXPECT_EQ(wander_feedback(issues),
            "漫步结果需要继续收紧：标题缺失，或仍是模板化占位表达。内容方向缺少目标读者。内容方向缺少核心矛盾。");
  EXPECT_EQ(wander_reasons(Json::array({Json{{"message", "缺少标题"}}, Json{{"message", "缺少读者；"}}})),
            "缺少标题。缺少读者。");
  Json two = parse_wander_reply(Json{{"options", {full_idea(), full_idea()}}}, true);
  Json multi_issues = collect_wander_issues(two, true);
  ASSERT_EQ(multi_issues.size(), 1u);
  EXPECT_EQ(multi_issues[0]["code"], "invalid_option_count");
  Json placeholder = full_idea();
  placeholder["topic"]["title"] = "一个延展出的内容选题";
  EXPECT_EQ(check_wander_candidate(placeholder, "options[1]")[0]["path"], "options[1].topic.title");
  EXPECT_EQ(wander_feedback(Json::array({Json{{"message", " "}}})), "漫步结果过于空泛，请补齐更具体的标题与内容方向。");
}

TEST(WanderPicks, SeededDraws) {
  auto card = [](const std::string& id) { return Json{{"id", id}}; };
  std::vector<Json> six = {card("a"), card("b"), card("c"), card("d"), card("e"), card("f")};
  auto picked = pick_random_wander_items_seeded(six, {}, 42, 7);
  ASSERT_EQ(picked.size(), 3u);
  std::vector<Json> reversed(six.rbegin(), six.rend());
  EXPECT_EQ(pick_random_wander_items_seeded(reversed, {}, 42, 7), picked);  // order of arrival does not matter
  auto topped = pick_random_wander_items_seeded({card("a"), card("b"), card("r1"), card("r2"), card("r3")},
                                                {"r1", "r2", "r3"}, 1, 2);
  ASSERT_EQ(topped.size(), 3u);
  EXPECT_TRUE(topped[2]["id"].get<std::string>().starts_with("r"));
  EXPECT_TRUE(pick_random_wander_items_seeded({card(" "), Json{{"id", 3}}}, {}, 1, 1).empty());

  std::vector<WeightedCard> zero = {{card("b"), 0}, {card("a"), 0}, {card("c"), 0}};
  auto in_order = pick_weighted_wander_items(zero, 5, 99);
  ASSERT_EQ(in_order.size(), 3u);
  EXPECT_EQ(in_order[0]["id"], "a");
  EXPECT_EQ(in_order[2]["id"], "c");
  std::vector<WeightedCard> forty;
  for (int i = 0; i < 40; ++i) forty.push_back({card("k" + std::to_string(100 + i)), static_cast<double>(i + 1)});
  for (const auto& p : pick_weighted_wander_items(forty, 30, 5))
    EXPECT_GE(std::stoi(p["id"].get<std::string>().substr(1)), 110);  // only the 30 heaviest
  EXPECT_EQ(advance_wander_generator(0), advance_wander_generator(0x9E3779B97F4A7C15ull));
}

TEST(WanderPicks, KeywordsScoresAndRequests) {
  EXPECT_EQ(normalize_keyword_text("  Hello, 写作! "), "hello  写作 ");
  std::vector<std::string> kw;
  push_keyword(kw, "a");
  push_keyword(kw, "ab");
  push_keyword(kw, "ab");
  EXPECT_EQ(kw, std::vector<std::string>{"ab"});
  EXPECT_EQ(guided_search_terms({"AI 写作"}), (std::vector<std::string>{"ai", "写作"}));
  Json card{{"title", "AI 写作课"}, {"content", ""}, {"meta", {{"sourceType", "note"}}}};
  EXPECT_DOUBLE_EQ(wander_item_relevance(card, {}, "ai写作"), 10);
  EXPECT_DOUBLE_EQ(wander_item_relevance(card, {"sourcetype"}, ""), 0.75);
  EXPECT_DOUBLE_EQ(wander_item_relevance(card, {}, "  "), 0);
  auto [items, options] = read_wander_request(Json::array({Json::array({1, 2}), Json{{"multiChoice", true}}}));
  EXPECT_EQ(items.size(), 2u);
  EXPECT_EQ(options["multiChoice"], true);
  auto [alone, none] = read_wander_request(Json::array({"x"}));
  EXPECT_EQ(alone.size(), 1u);
  auto [text_items, empty] = read_wander_request(Json{{"items", "x"}});
  EXPECT_TRUE(text_items.empty());
  EXPECT_EQ(empty, Json::object());
}

TEST(WanderBundle, MaterialTexts) {
  testing::TempEnv env;
  fs::path inside = env.root() / "ws" / "note";
  testing::write_file(inside / "Article.TXT", "article text");
  testing::write_file(inside / "body.md", "body text");
  testing::write_file(inside / "meta.json", R"({"stats":{"likes":3}})");
  testing::write_file(env.root() / "outside" / "content.md", "secret");
  Json note{{"title", "N"}, {"content", std::string(600, 'c')}, {"meta", {{"folderPath", inside.string()}}}};
  std::string entry = wander_material_entry(note, 1, {env.root() / "ws"});
  EXPECT_NE(entry.find("- 预读 meta.json:\nstats: {\"likes\":3}"), std::string::npos) << entry;
  EXPECT_NE(entry.find("- 预读正文(Article.TXT):\narticle text"), std::string::npos) << entry;
  Json outside{{"title", "O"}, {"meta", {{"folderPath", (env.root() / "outside").string()}}}};
  std::string refused = wander_material_entry(outside, 2, {env.root() / "ws"});
  EXPECT_NE(refused.find("素材路径不存在"), std::string::npos);
  EXPECT_EQ(refused.find("secret"), std::string::npos);
  EXPECT_NE(wander_material_entry(Json{{"title", "x"}}, 3, {}).find("- 宿主预读: 未定位到素材根路径。"),
            std::string::npos);
  EXPECT_EQ(wander_item_digest(note, 1),
            "Item 1:\nTitle: N\nType: note\nContent Summary: " + std::string(500, 'c') + "...");
  auto legacy = parse_legacy_wander_item(2, "Item 2:\nTitle: Foo\nType: video\nContent Summary: bar...");
  ASSERT_TRUE(legacy.has_value());
  EXPECT_EQ((*legacy)["id"], "legacy-wander-item-2-Foo");
  EXPECT_EQ((*legacy)["content"], "bar");
}

TEST(WanderIndexStatus, PlantedCatalog) {
  testing::TempEnv env;
  fs::path file = env.root() / "knowledge_catalog.sqlite";
  {
    SqliteConnection db = open_database_file(file).value();
    const char* schema =
        "CREATE TABLE knowledge_document_blocks (block_id TEXT PRIMARY KEY, source_id TEXT NOT NULL, relative_path TEXT "
        "NOT NULL, page INTEGER, text TEXT NOT NULL, visual_unit_id TEXT, content_origin TEXT NOT NULL DEFAULT 'native', "
        "block_type TEXT NOT NULL DEFAULT '', block_index INTEGER NOT NULL);"
        "CREATE TABLE knowledge_visual_units (unit_id TEXT PRIMARY KEY, source_id TEXT NOT NULL, status TEXT NOT NULL);";
    ASSERT_TRUE(db.exec(schema).ok());
    std::string rows;
    for (int i = 0; i < 9; ++i)
      rows += "INSERT INTO knowledge_document_blocks VALUES ('img" + std::to_string(i) + "', 'pics', 'a.png', " +
              std::to_string(i) + ", 'text " + std::to_string(i) + "', NULL, 'ocr', '', " + std::to_string(i) + ");";
    rows += "INSERT INTO knowledge_document_blocks VALUES ('blank', 'pics', 'a.png', 0, '   ', NULL, 'ocr', '', 99);";
    rows +=
        "INSERT INTO knowledge_document_blocks VALUES ('t1', 'ready', 'r.md', NULL, 'plain', NULL, 'native', '', 0);";
    rows += "INSERT INTO knowledge_visual_units VALUES ('u1', 'ready', 'indexed');";
    rows += "INSERT INTO knowledge_visual_units VALUES ('u2', 'busy', 'pending');";
    rows += "INSERT INTO knowledge_visual_units VALUES ('u3', 'broken', 'pending');";
    rows += "INSERT INTO knowledge_visual_units VALUES ('u4', 'broken', 'METADATA_ONLY');";
    ASSERT_TRUE(db.exec(rows).ok());
  }

  WanderIndexReader reader(file);
  struct Case {
    std::string id;
    std::string status;
    size_t blocks;
  } cases[] = {{"ready", "ready", 0},
               {"pics", "ready", 6},
               {"busy", "indexing", 0},
               {"broken", "failed", 0},
               {"nothing", "not_indexed", 0}};
  for (const auto& c : cases) {
    auto card = reader.annotate(Json{{"id", c.id}, {"meta", "text"}});
    ASSERT_TRUE(card.ok()) << card.error();
    EXPECT_EQ((*card)["wanderIndexStatus"], c.status) << c.id;
    EXPECT_EQ((*card)["meta"]["wanderVisualBlocks"].size(), c.blocks) << c.id;
    EXPECT_EQ((*card)["meta"].size(), 3u);
  }
  auto pics = reader.annotate(Json{{"id", "pics"}});
  EXPECT_EQ((*pics)["meta"]["wanderVisualBlocks"][0]["blockId"], "img0");
  auto blank = reader.annotate(Json{{"id", "  "}});
  EXPECT_EQ((*blank)["readyForWander"], false);
  auto list = reader.annotate(Json::array({1}));
  EXPECT_EQ(*list, Json::array({1}));
}

}  // namespace
}  // namespace zarvo
