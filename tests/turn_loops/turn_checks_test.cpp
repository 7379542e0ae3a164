// The shared turn checks and notes: request-list validation, digests, the
// closing note, the skill note, generated media, the Anthropic message form,
// headless turn entries and the reply of an answer whose calls are dropped.
#include <gtest/gtest.h>

#include "agent/anthropic_chat_message.h"
#include "agent/generated_media_of_result.h"
#include "agent/headless_turn_entry.h"
#include "agent/turn_hard_stop.h"
#include "agent/turn_message_checks.h"
#include "helpers/text_basics.h"
#include "tools/registry/tool_result_budget.h"

namespace zarvo {
namespace {

Json assistant_calling(const std::string& id) {
  return Json{{"role", "assistant"},
              {"content", ""},
              {"tool_calls",
               Json::array(
                   {Json{{"id", id}, {"type", "function"}, {"function", {{"name", "Read"}, {"arguments", "{}"}}}}})}};
}
Json tool_answer(const Json& id) { return Json{{"role", "tool"}, {"tool_call_id", id}, {"content", "x"}}; }

TEST(TurnChecks, ValidateTurnMessages) {
  struct Case {
    const char* label;
    std::vector<Json> messages;
    std::optional<std::string> error;
  } cases[] = {
      {"ids trimmed on both sides", {assistant_calling(" call_1"), tool_answer("call_1 ")}, std::nullopt},
      {"answer before announcement",
       {tool_answer("call_1"), assistant_calling("call_1")},
       "runtime protocol validation failed: orphan tool result references unknown call_id call_1"},
      {"missing id at index 2",
       {Json{{"role", "system"}}, Json{{"role", "user"}}, Json{{"role", "tool"}, {"content", "x"}}},
       "runtime protocol validation failed: tool message at index 2 is missing tool_call_id"},
      {"blank id",
       {assistant_calling("a"), tool_answer("  ")},
       "runtime protocol validation failed: tool message at index 1 is missing tool_call_id"},
      {"id not a string",
       {assistant_calling("a"), tool_answer(7)},
       "runtime protocol validation failed: tool message at index 1 is missing tool_call_id"},
      {"one announcement, two answers, unanswered calls fine",
       {assistant_calling("a"), tool_answer("a"), tool_answer("a"), assistant_calling("b")},
       std::nullopt},
      {"role not a string skipped", {Json{{"role", 1}, {"tool_call_id", "zz"}}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_turn_messages(c.messages), c.error) << c.label;
}

TEST(TurnChecks, DigestSummaryIsOneLineCutTo240Characters) {
  const std::string long_line(500, 'y');
  EXPECT_EQ(build_tool_outcome_digest("Read", Json::object(), long_line, true).summary, std::string(240, 'y'));
  EXPECT_EQ(build_tool_outcome_digest("Read", Json::object(), "\n \n\n", true).summary, "");
  EXPECT_EQ(build_tool_outcome_digest("Read", Json::object(), " a\nb ", false).summary, "a b");
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "字";
  EXPECT_EQ(build_tool_outcome_digest("Read", Json::object(), wide, true).summary.size(), 240u * 3);
}

TEST(TurnChecks, ClosingNoteListsFirstThreeSuccesses) {
  std::vector<InteractiveToolOutcomeDigest> round;
  round.push_back(build_tool_outcome_digest("A", Json{{"action", " x.y "}}, "one", true));
  round.push_back(build_tool_outcome_digest("F", Json::object(), "bad", false));
  round.push_back(build_tool_outcome_digest("B", Json{{"__compat", {{"translatedAction", "t.a"}}}}, "two", true));
  round.push_back(
      build_tool_outcome_digest("C", Json{{"action", "a"}, {"__compat", {{"translatedAction", "t"}}}}, "three", true));
  round.push_back(build_tool_outcome_digest("D", Json::object(), "four", true));
  EXPECT_EQ(tool_closing_note(round),
            "已完成工具执行，但本轮模型没有补充最终说明。最近结果：\n- A · x.y：one\n- B · t.a：two\n- C · a：three");
  EXPECT_EQ(tool_closing_note({round[1]}), std::nullopt);
  EXPECT_EQ(tool_closing_note({}), std::nullopt);
}

TEST(TurnChecks, SkillActivationNoteStates) {
  const std::string tail =
      "。技能激活只会更新当前上下文，不会返回加工结果、中间产物或额外工具输出；你必须基于已激活技能的规则自行完成下一步内容构造。"
      "不要向用户复述技能激活过程，不要输出 `<tool_call>`、`<activated_skill>` 或其他协议标签，也不要再次激活相同技能。"
      "基于更新后的技能上下文继续当前任务；如果下一步需要工具，直接发起真实工具调用。";
  EXPECT_EQ(skill_activation_note({{"a", true}, {"c", false}, {"b", true}}),
            "系统状态更新：以下技能已激活：会话级 a, b；当前轮 c" + tail);
  EXPECT_EQ(skill_activation_note({{"a", true}}), "系统状态更新：以下技能已激活并写入当前会话：a" + tail);
  EXPECT_EQ(skill_activation_note({{"c", false}, {"d", false}}),
            "系统状态更新：以下技能已激活并加入当前轮上下文：c, d" + tail);
  EXPECT_EQ(skill_activation_note({}), std::nullopt);
}

TEST(TurnChecks, GeneratedMediaOfWorkflowResults) {
  const Json asset{{"id", "img-1"}, {"absolutePath", "/tmp/a.png"}};
  struct Case {
    const char* label;
    std::string tool;
    Json arguments;
    Json result;
    size_t images, videos;
  } cases[] = {
      {"kind without assets", "workflow", Json::object(), Json{{"kind", "generated-images"}}, 0, 0},
      {"other kind, action image.generate", "workflow", Json{{"action", "image.generate"}},
       Json{{"kind", "other"}, {"assets", Json::array({asset})}}, 1, 0},
      {"action imagegenerate", "workflow", Json{{"action", "IMAGE_generate"}}, Json{{"assets", Json::array({asset})}},
       1, 0},
      {"action normalising elsewhere", "workflow", Json{{"action", "image.edit"}},
       Json{{"assets", Json::array({asset})}}, 0, 0},
      {"kind under data, assets under data", "workflow", Json::object(),
       Json{{"data",
             {{"kind", "generated-videos"}, {"assets", Json::array({Json{{"absolutePath", "/tmp/v.mp4"}}, asset})}}}},
       0, 1},
      {"command form", "workflow", Json{{"command", " Image Generate --prompt x"}},
       Json{{"assets", Json::array({asset})}}, 1, 0},
      {"other tool", "Read", Json{{"action", "image.generate"}}, Json{{"assets", Json::array({asset})}}, 0, 0},
  };
  for (const Case& c : cases) {
    GeneratedMedia media = generated_media_of_tool_result(c.tool, c.arguments, c.result);
    EXPECT_EQ(media.images.size(), c.images) << c.label;
    EXPECT_EQ(media.videos.size(), c.videos) << c.label;
  }
}

TEST(TurnChecks, AnthropicMessageForms) {
  struct Case {
    const char* label;
    Json message;
    std::optional<Json> expected;
  } cases[] = {
      {"system", Json{{"role", "system"}, {"content", "s"}}, std::nullopt},
      {"no role", Json{{"content", "s"}}, std::nullopt},
      {"assistant blank without calls", Json{{"role", "assistant"}, {"content", "  "}}, std::nullopt},
      {"user plain keeps content", Json{{"role", "user"}, {"content", " hi "}},
       Json{{"role", "user"}, {"content", " hi "}}},
      {"user with attachments lacking data",
       Json{{"role", "user"}, {"content", " "}, {"input_attachments", Json::array({Json{{"name", "a"}}})}},
       Json{{"role", "user"}, {"content", Json::array()}}},
      {"user with image",
       Json{{"role", "user"}, {"content", " look "}, {"input_attachment", Json{{"base64Data", "QQ=="}}}},
       Json{{"role", "user"},
            {"content",
             Json::array(
                 {Json{{"type", "text"}, {"text", "look"}},
                  Json{{"type", "image"},
                       {"source",
                        {{"type", "base64"}, {"media_type", "application/octet-stream"}, {"data", "QQ=="}}}}})}}},
      {"tool without success", Json{{"role", "tool"}, {"tool_call_id", "c1"}, {"content", "r"}},
       Json{{"role", "user"},
            {"content",
             Json::array(
                 {Json{{"type", "tool_result"}, {"tool_use_id", "c1"}, {"content", "r"}, {"is_error", false}}})}}},
      {"tool failed", Json{{"role", "tool"}, {"tool_call_id", "c1"}, {"content", "r"}, {"success", false}},
       Json{{"role", "user"},
            {"content",
             Json::array(
                 {Json{{"type", "tool_result"}, {"tool_use_id", "c1"}, {"content", "r"}, {"is_error", true}}})}}},
  };
  for (const Case& c : cases) EXPECT_EQ(anthropic_message_from_chat_message(c.message), c.expected) << c.label;

  Json two_calls{{"role", "assistant"},
                 {"content", " "},
                 {"tool_calls",
                  Json::array({Json{{"id", "a"}, {"function", {{"name", "Read"}, {"arguments", "{\"p\":1}"}}}},
                               Json{{"function", {{"arguments", "not json"}}}}})}};
  auto converted = anthropic_message_from_chat_message(two_calls);
  ASSERT_TRUE(converted);
  EXPECT_EQ((*converted)["content"],
            Json::array({Json{{"type", "tool_use"}, {"id", "a"}, {"name", "Read"}, {"input", {{"p", 1}}}},
                         Json{{"type", "tool_use"}, {"id", ""}, {"name", ""}, {"input", Json::object()}}}));
}

TEST(TurnChecks, HeadlessTurnEntry) {
  EXPECT_EQ(headless_turn_entry({"t1", 0, "hi"}),
            (Json{{"id", "t1"}, {"at", "1970-01-01T00:00:00Z"}, {"text", "hi"}, {"source", "system"}}));
  EXPECT_EQ(headless_turn_entry({"t2", 400000000000000000LL, "x"})["at"], "400000000000000000");
}

TEST(TurnChecks, FinalReplyOfAnAnswerWithoutCalls) {
  std::vector<InteractiveToolOutcomeDigest> round{build_tool_outcome_digest("Read", Json::object(), "text", true)};
  EXPECT_EQ(final_reply_or_closing_note(" ok ", round).value(), " ok ");
  EXPECT_EQ(final_reply_or_closing_note(" ", round).value(),
            "已完成工具执行，但本轮模型没有补充最终说明。最近结果：\n- Read：text");
  auto empty = final_reply_or_closing_note("", {});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), kEmptyFinalResponseError);
  EXPECT_TRUE(tool_calls_must_stop(false, 1));
  EXPECT_FALSE(tool_calls_must_stop(true, 3));
  EXPECT_FALSE(tool_calls_must_stop(false, 0));
}

TEST(TurnChecks, ToolResultBudgetCountsCharactersPerToolAndMode) {
  std::string wide;
  for (int i = 0; i < 8000; ++i) wide += "字";
  struct Case {
    const char* label;
    std::string mode, tool, text;
    size_t kept_chars;
    bool truncated;
  } cases[] = {
      {"shell in chat: exactly its budget", "chat", "shell", std::string(40000, 'a'), 40000, false},
      {"shell in chat: one over", "chat", "shell", std::string(40001, 'a'), 40000, true},
      {"shell where the mode lacks it", "torvane", "shell", std::string(8001, 'a'), 8000, true},
      {"8000 wide characters of an unknown tool", "chat", "mcp__x__y", wide, 8000, false},
      {"empty", "chat", "Read", "", 0, false},
  };
  for (const Case& c : cases) {
    BudgetedToolResult budgeted = apply_tool_result_budget(c.mode, c.tool, c.text);
    EXPECT_EQ(budgeted.truncated, c.truncated) << c.label;
    if (c.truncated) {
      EXPECT_EQ(budgeted.text, c.text.substr(0, c.kept_chars) + "\n\n[truncated by ToolResultBudget]") << c.label;
    } else {
      EXPECT_EQ(budgeted.text, c.text) << c.label;
    }
  }
}


// A search answer of `count` hits of about `width` characters each, shaped as
// the knowledge search answers: hits, and an evidence pack beside them whose
// grounding contract sorts after its evidences.
Json search_answer(size_t count, size_t width) {
  Json hits = Json::array(), evidences = Json::array();
  for (size_t i = 0; i < count; ++i) {
    const std::string id = "src:notes/" + std::to_string(i) + ".md#1@1-2-0";
    hits.push_back(Json{{"blockId", i}, {"anchorIds", {id}}, {"snippet", std::string(width, 'x')}});
    evidences.push_back(Json{{"blockId", i}, {"anchorIds", {id}}, {"quotePreview", std::string(width, 'y')}});
  }
  return Json{{"totalMatches", count},
              {"hits", hits},
              {"evidencePack",
               {{"evidences", evidences}, {"groundingContract", {{"anchorIdsField", "supportingAnchorIds"}}}}}};
}

TEST(TurnChecks, ALongSearchAnswerKeepsWholeLeadingHitsAndSaysHowManyItLeftOut) {
  struct Case {
    const char* label;
    Json result;
    bool fitted_as_json;  // else cut as text, or whole
    bool truncated;
  } cases[] = {
      {"within the budget: whole", search_answer(5, 100), true, false},
      {"forty long hits: the leading ones", search_answer(40, 900), true, true},
      {"forty long hits wrapped in the executor's data", Json{{"data", search_answer(40, 900)}, {"success", true}},
       true, true},
      {"one hit longer than the budget: none kept", search_answer(1, 30000), true, true},
      {"no hit list: cut as text", Json{{"text", std::string(30000, 'z')}}, false, true},
      {"an empty hit list beside a long member: cut as text",
       Json{{"hits", Json::array()}, {"note", std::string(30000, 'z')}}, false, true},
  };
  for (const Case& c : cases) {
    BudgetedToolResult fitted = fit_tool_result_to_budget("chat", "Search", c.result);
    EXPECT_EQ(fitted.truncated, c.truncated) << c.label;
    EXPECT_LE(text_char_count(fitted.text), 20000u + kToolResultBudgetMarker.size()) << c.label;
    if (!c.truncated) {
      EXPECT_EQ(fitted.text, json_pretty_text(c.result)) << c.label;
      continue;
    }
    Json read = Json::parse(fitted.text, nullptr, false);
    if (!c.fitted_as_json) {
      EXPECT_TRUE(read.is_discarded()) << c.label;
      EXPECT_TRUE(fitted.text.ends_with(kToolResultBudgetMarker)) << c.label;
      continue;
    }
    ASSERT_FALSE(read.is_discarded()) << c.label;
    EXPECT_LE(text_char_count(fitted.text), 20000u) << c.label;
    const bool wrapped = c.result.contains("data");
    const Json& given = wrapped ? c.result["data"] : c.result;
    const Json& answer = wrapped ? read["data"] : read;
    if (wrapped) {
      EXPECT_EQ(read["success"], true) << c.label;
    }
    const size_t total = given["hits"].size(), kept = answer["hits"].size();
    EXPECT_LT(kept, total) << c.label;
    EXPECT_EQ(answer["omittedHits"], total - kept) << c.label;
    EXPECT_EQ(answer["evidencePack"]["evidences"].size(), kept) << c.label;
    EXPECT_EQ(answer["evidencePack"]["groundingContract"], given["evidencePack"]["groundingContract"]) << c.label;
    EXPECT_EQ(answer["totalMatches"], given["totalMatches"]) << c.label;
    for (size_t i = 0; i < kept; ++i) EXPECT_EQ(answer["hits"][i], given["hits"][i]) << c.label;
    // As many hits as fit: one more would not.
    Json more = read;
    Json& grown = wrapped ? more["data"] : more;
    grown["hits"].push_back(given["hits"][kept]);
    grown["evidencePack"]["evidences"].push_back(given["evidencePack"]["evidences"][kept]);
    grown["omittedHits"] = total - kept - 1;
    EXPECT_GT(text_char_count(json_pretty_text(more)), 20000u) << c.label;
  }
}

}  // namespace
}  // namespace zarvo
