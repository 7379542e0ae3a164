// Converting the neutral conversation for each protocol: the OpenAI and
// Gemini forms of every role, attachments, tool calls and tool answers, the
// Anthropic tool-use blocks and the tool definitions per protocol.
#include <gtest/gtest.h>

#include "agent/protocol_tool_definitions.h"
#include "agent/provider_messages.h"

namespace zarvo {
namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(ProviderMessages, ConvertersByRoleAndContent) {
  struct Case {
    const char* name;
    const char* message;
    const char* openai;  // "none" when left out
    const char* gemini;
  };
  const Case cases[] = {
      {"blank user with a blank attachment", R"({"role":"user","content":"  ","input_attachment":{"base64Data":" "}})",
       R"({"role":"user","content":[]})", "none"},
      {"blank assistant without calls", R"({"role":"assistant","content":" "})",
       R"({"role":"assistant","content":" "})", "none"},
      {"spaced user text", R"({"role":"user","content":" word "})", R"({"role":"user","content":" word "})",
       R"({"role":"user","parts":[{"text":"word"}]})"},
      {"user text with a pdf and an untyped file",
       R"({"role":"user","content":" word ","input_attachments":[{"mimeType":"application/pdf","base64Data":"QQ=="},{"base64Data":"Qg=="},{"mimeType":"image/png"}]})",
       R"({"role":"user","content":[{"type":"text","text":"word"},{"type":"image_url","image_url":{"url":"data:application/pdf;base64,QQ=="}},{"type":"image_url","image_url":{"url":"data:application/octet-stream;base64,Qg=="}}]})",
       R"({"role":"user","parts":[{"text":"word"},{"inlineData":{"mimeType":"application/pdf","data":"QQ=="}},{"inlineData":{"mimeType":"application/octet-stream","data":"Qg=="}}]})"},
      {"tool failure, the extra members stripped for OpenAI",
       R"({"role":"tool","content":"boom","tool_call_id":"c1","tool_name":"Read","success":false})",
       R"({"role":"tool","content":"boom","tool_call_id":"c1"})",
       R"({"role":"user","parts":[{"functionResponse":{"id":"c1","name":"Read","response":{"error":"boom"}}}]})"},
      {"tool success given as a text", R"({"role":"tool","content":"{\"a\":1}","success":"false","tool_name":""})",
       R"({"role":"tool","content":"{\"a\":1}","tool_call_id":""})",
       R"({"role":"user","parts":[{"functionResponse":{"id":"","name":"","response":{"result":"{\"a\":1}"}}}]})"},
      {"tool without a name", R"({"role":"tool","content":"x","tool_call_id":"c"})",
       R"({"role":"tool","content":"x","tool_call_id":"c"})",
       R"({"role":"user","parts":[{"functionResponse":{"id":"c","name":"tool","response":{"result":"x"}}}]})"},
      {"assistant with calls",
       R"({"role":"assistant","content":"","tool_calls":[{"id":"1","type":"function","function":{"name":"Read","arguments":"{\"a\":"}},{"id":"2","function":{"name":"Bash","arguments":"[1]"}},{"id":3}]})",
       R"({"role":"assistant","content":"","tool_calls":[{"id":"1","type":"function","function":{"name":"Read","arguments":"{\"a\":"}},{"id":"2","function":{"name":"Bash","arguments":"[1]"}},{"id":3}]})",
       R"({"role":"model","parts":[{"functionCall":{"id":"1","name":"Read","args":{}}},{"functionCall":{"id":"2","name":"Bash","args":[1]}},{"functionCall":{"id":"","name":"","args":{}}}]})"},
      {"system", R"({"role":"system","content":"rules"})", "none", "none"},
      {"no role", R"({"content":"x"})", "none", "none"},
  };
  for (const Case& c : cases) {
    const Json message = parse(c.message);
    std::optional<Json> openai = openai_chat_message(message);
    std::optional<Json> gemini = gemini_content_from_message(message);
    if (std::string(c.openai) == "none") EXPECT_FALSE(openai) << c.name;
    else EXPECT_EQ(openai, std::optional<Json>(parse(c.openai))) << c.name;
    if (std::string(c.gemini) == "none") EXPECT_FALSE(gemini) << c.name;
    else EXPECT_EQ(gemini, std::optional<Json>(parse(c.gemini))) << c.name;
  }
}

TEST(ProviderMessages, AttachmentsOfAMessage) {
  EXPECT_EQ(input_attachments_of(parse(R"({"input_attachments":[],"input_attachment":{"a":1}})")).size(), 1u);
  EXPECT_TRUE(input_attachments_of(parse(R"({"input_attachments":[]})")).empty());
  EXPECT_EQ(input_attachments_of(parse(R"({"input_attachment":null})")), std::vector<Json>{nullptr});
  EXPECT_EQ(input_attachments_of(parse(R"({"input_attachments":[1,"x"],"input_attachment":{}})")),
            (std::vector<Json>{1, "x"}));
}

TEST(ProviderMessages, NewMessagesGoToBothLists) {
  std::vector<Json> context, history;
  push_message_to_both(context, history, chat_message_value("assistant", "done"));
  EXPECT_EQ(context, history);
  EXPECT_EQ(history[0], (Json{{"content", "done"}, {"role", "assistant"}}));
}

TEST(ProviderMessages, AnthropicBlocksKeepTheirNumbersWhenOneIsDropped) {
  const AnthropicToolUseBlock blocks[] = {{"", "Read", R"( {"path":"a"} )"}, {"", "  ", "{}"}, {" ", "Bash", "{oops"}};
  std::vector<ModelToolCall> calls;
  for (size_t i = 0; i < 3; ++i)
    if (auto call = anthropic_tool_call_from_block(i, blocks[i], std::nullopt, "chat")) calls.push_back(*call);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].id, "call-chat-1");
  EXPECT_EQ(calls[0].arguments, (Json{{"path", "a"}}));
  EXPECT_EQ(calls[1].id, "call-chat-3");
  EXPECT_EQ(calls[1].arguments, Json::object());

  auto with_session = anthropic_tool_call_from_block(2, {"", "Read", ""}, std::string("s9"), "chat");
  ASSERT_TRUE(with_session);
  EXPECT_EQ(with_session->id, "call-s9-3");
  auto with_id = anthropic_tool_call_from_block(0, {"toolu_1", " Read ", "[1]"}, std::nullopt, "chat");
  ASSERT_TRUE(with_id);
  EXPECT_EQ(with_id->id, "toolu_1");
  EXPECT_EQ(with_id->name, " Read ");
  EXPECT_EQ(with_id->arguments, Json::array({1}));
}

TEST(ProtocolToolDefinitions, AnthropicAndGeminiForms) {
  const std::vector<Json> tools = {
      parse(R"({"type":"function","function":{"name":"Read","description":"d","parameters":{"type":"object"}}})"),
      parse(R"({"type":"function"})"),
      parse(R"({"function":{"description":"no name"}})"),
      parse(R"({"function":{"name":"N","parameters":null}})"),
      parse(R"({"function":"odd"})"),
      parse(R"([1])"),
  };
  const Json default_schema = parse(R"({"additionalProperties":false,"properties":{},"type":"object"})");
  EXPECT_EQ(anthropic_tool_definition(tools),
            (std::vector<Json>{
                Json{{"description", "d"}, {"input_schema", {{"type", "object"}}}, {"name", "Read"}},
                Json{{"description", "no name"}, {"input_schema", default_schema}, {"name", "tool"}},
                Json{{"description", ""}, {"input_schema", nullptr}, {"name", "N"}},
                Json{{"description", ""}, {"input_schema", default_schema}, {"name", "tool"}},
            }));
  EXPECT_EQ(gemini_function_declaration(tools),
            (std::vector<Json>{tools[0]["function"], tools[2]["function"], tools[3]["function"], Json("odd")}));
  EXPECT_TRUE(anthropic_tool_definition({}).empty());
  EXPECT_TRUE(gemini_function_declaration({}).empty());
}

}  // namespace
}  // namespace zarvo
