// The subjects namespace ("subjects" and "assets") over a recording chain:
// what each command sends, the ids and the search object, and a subject's
// category resolved by name before its create or update.
#include <gtest/gtest.h>

#include "namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/structured_actions.h"

namespace zarvo {
namespace {

class Subjects : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "subjects:categories:list") return categories;
    if (channel == "subjects:categories:create") return create_answer;
    return RecordingNamespace::answer(channel, payload);
  }
  Result<Json> resolve(const Json& payload) {
    InteractiveToolContext ctx{*state, runtime_mode, std::nullopt, std::nullopt};
    return resolve_asset_category(ctx, payload);
  }
  Json categories = Json{{"categories",
                          {{{"id", 5}, {"name", "Shoes"}},
                           {{"id", "c-shoes"}, {"name", "  Shoes "}},
                           {{"id", "c-bags"}, {"name", "Bags"}},
                           {{"id", "c-cn"}, {"name", "Ä鞋"}}}}};
  Result<Json> create_answer = Json{{"category", {{"id", "c-new"}}}};
};

TEST_F(Subjects, CommandsSendTheirChannels) {
  const testing::SendCase cases[] = {
      {"subjects list", nullptr, "subjects:list {}"},
      {"assets list", nullptr, "subjects:list {}"},
      {"subjects get", Json{{"subjectId", "s1"}}, "subjects:get {\"id\":\"s1\"}"},
      {"subjects get", Json{{"id", "  "}, {"subjectId", "s1"}}, "subjects:get {\"id\":\"s1\"}"},
      {"subjects get --id a", Json{{"id", "b"}}, "subjects:get {\"id\":\"a\"}"},
      {"subjects get p1", nullptr, "subjects:get {\"id\":\"p1\"}"},
      {"assets delete --id 7", nullptr, "subjects:delete {\"id\":\"7\"}"},
      {"subjects search red shoes", nullptr, "subjects:search {\"categoryId\":null,\"query\":\"red shoes\"}"},
      {"subjects search", Json{{"name", "Lamp"}}, "subjects:search {\"categoryId\":null,\"query\":\"Lamp\"}"},
      {"subjects search x --q y --category c1", Json{{"query", "z"}},
       "subjects:search {\"categoryId\":\"c1\",\"query\":\"y\"}"},
      {"subjects search", Json{{"category", " c2 "}}, "subjects:search {\"categoryId\":\"c2\",\"query\":\"\"}"},
      {"subjects create --name a --price 3", Json{{"name", "b"}}, "subjects:create {\"name\":\"b\",\"price\":3}"},
      {"subjects update --id s1", Json{{"name", "b"}}, "subjects:update {\"id\":\"s1\",\"name\":\"b\"}"},
      {"subjects categories list", nullptr, "subjects:categories:list {}"},
      {"subjects categories create --name Hats", nullptr, "subjects:categories:create {\"name\":\"Hats\"}"},
      {"subjects categories update c1 --name Caps", nullptr, "subjects:categories:update {\"name\":\"Caps\"}"},
      {"subjects categories delete c1", nullptr, "subjects:categories:delete {\"id\":\"c1\"}"},
  };
  for (const testing::SendCase& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
    EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.command;
  }
}

TEST_F(Subjects, RefusalsComeBeforeAnyChannel) {
  const testing::RefusalCase cases[] = {
      {"subjects get", Json{{"id", " "}}, "subjects get requires --id"},
      {"assets delete", nullptr, "subjects delete requires --id"},
      {"subjects categories delete", Json{{"id", "c1"}}, "subjects categories delete requires --id"},
      {"subjects rename", nullptr, "unsupported subjects action: rename"},
      {"subjects categories rename", nullptr, "unsupported subjects categories action: rename"},
      {"subjects list --", nullptr, "invalid empty option"},
  };
  expect_refused(cases);
  for (const char* command : {"subjects", "assets", "subjects categories"}) {
    sent.clear();
    auto r = run(command);
    ASSERT_TRUE(r.ok()) << command;
    EXPECT_EQ(r.value(), app_cli_help("subjects")) << command;
    EXPECT_TRUE(sent.empty());
  }
}

TEST_F(Subjects, TheCategoryNameBecomesItsId) {
  struct Case {
    Json payload;
    Json resolved;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      // An id already given: nothing is looked up.
      {Json{{"categoryId", "c1"}, {"categoryName", "Shoes"}}, Json{{"categoryId", "c1"}, {"categoryName", "Shoes"}}, {}},
      // A blank id, other case and blanks around the stored name: the first
      // match with a text id, nothing created.
      {Json{{"categoryId", "  "}, {"categoryName", " shoes"}},
       Json{{"categoryId", "c-shoes"}, {"categoryName", " shoes"}},
       {"subjects:categories:list {}"}},
      {Json{{"categoryId", 9}, {"categoryName", "BAGS"}, {"name", "x"}},
       Json{{"categoryId", "c-bags"}, {"categoryName", "BAGS"}, {"name", "x"}},
       {"subjects:categories:list {}"}},
      // Only ASCII letters ignore case: "ä鞋" is another name.
      {Json{{"categoryName", "ä鞋"}},
       Json{{"categoryId", "c-new"}, {"categoryName", "ä鞋"}},
       {"subjects:categories:list {}", "subjects:categories:create {\"name\":\"ä鞋\"}"}},
      {Json{{"categoryName", " Schuhe "}},
       Json{{"categoryId", "c-new"}, {"categoryName", " Schuhe "}},
       {"subjects:categories:list {}", "subjects:categories:create {\"name\":\"Schuhe\"}"}},
      {Json{{"categoryName", " "}}, Json{{"categoryName", " "}}, {}},
      {Json("not an object"), Json::object(), {}},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = resolve(c.payload);
    ASSERT_TRUE(r.ok()) << c.payload.dump() << ": " << r.error();
    EXPECT_EQ(r.value(), c.resolved) << c.payload.dump();
    EXPECT_EQ(sent, c.sent) << c.payload.dump();
  }
}

TEST_F(Subjects, AFailedCreationIsItsErrorOrTheFixedText) {
  create_answer = Json{{"error", ""}};
  EXPECT_EQ(resolve(Json{{"categoryName", "Hats"}}).error(), "");
  create_answer = Json{{"category", {{"id", 3}}}};
  EXPECT_EQ(resolve(Json{{"categoryName", "Hats"}}).error(), "资产分类创建失败");
  create_answer = Error{"boom"};
  EXPECT_EQ(resolve(Json{{"categoryName", "Hats"}}).error(), "boom");
  categories = Json{{"categories", "none"}};
  create_answer = Json{{"category", {{"id", "c9"}}}};
  EXPECT_EQ(resolve(Json{{"categoryName", "Hats"}}).value()["categoryId"], "c9");
}

TEST_F(Subjects, AssetsCreateNamingAnExistingCategoryInOtherCaseCreatesNone) {
  InteractiveToolContext ctx{*state, runtime_mode, std::nullopt, std::nullopt};
  auto r = dispatch_structured_action(ctx, "assets.create", Json{{"name", "Red boot"}, {"categoryName", "SHOES"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(sent,
            (std::vector<std::string>{
                "subjects:categories:list {}",
                "subjects:create {\"categoryId\":\"c-shoes\",\"categoryName\":\"SHOES\",\"name\":\"Red boot\"}"}));
}

}  // namespace
}  // namespace zarvo
