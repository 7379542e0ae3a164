// Tables of the pure rules: protocol detection, provider quirks and the
// reasoning switch, transport fault kinds and model error classification.
#include <gtest/gtest.h>

#include "llm_transport/error_classification.h"
#include "llm_transport/provider_quirks.h"
#include "llm_transport/transport_client.h"
#include "llm_transport/transport_error.h"

namespace zarvo {
namespace {

TEST(ProtocolDetection, Table) {
  struct Case {
    std::string base_url;
    std::optional<std::string> preset;
    std::optional<std::string> explicit_protocol;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"https://x.example/v1", std::nullopt, std::string("  Anthropic  "), "Anthropic"},
      {"https://proxy.example/anthropic", std::string("custom"), std::nullopt, "anthropic"},
      {"https://x.example/v1", std::string("my-gemini-preset"), std::nullopt, "gemini"},
      {"https://api.anthropic.com", std::nullopt, std::nullopt, "anthropic"},
      {"https://dashscope.example/compatible-mode/v1", std::nullopt, std::nullopt, "openai"},
      {"https://generativelanguage.googleapis.com/v1beta", std::nullopt, std::nullopt, "gemini"},
      {"", std::nullopt, std::nullopt, "openai"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detect_provider_protocol(c.base_url, c.preset, c.explicit_protocol), c.expected) << c.base_url;
}

ResolvedModelSettings settings(std::string protocol, std::string base, std::string model) {
  return ResolvedModelSettings{std::move(protocol), std::move(base), std::move(model), std::nullopt, std::nullopt};
}

TEST(ProviderQuirks, Table) {
  struct Case {
    ResolvedModelSettings settings;
    ProviderFamily family;
    bool qwen;
    bool tool_choice;
    bool thinking_allowed;
    bool stream_fallback;
    ThinkingSwitch thinking_switch;
  };
  std::vector<Case> cases = {
      {settings("gemini", "https://g.example", "gemini-pro"), ProviderFamily::gemini, false, false, true, false,
       ThinkingSwitch::none},
      {settings(" ANTHROPIC ", "https://a.example", "claude"), ProviderFamily::anthropic, false, false, true, false,
       ThinkingSwitch::none},
      {settings("openai", "https://api.minimaxi.com/v1", "abab"), ProviderFamily::minimax, false, true, true, true,
       ThinkingSwitch::none},
      {settings("openai", "https://x.example", "MiniMax-M1"), ProviderFamily::minimax, false, true, true, true,
       ThinkingSwitch::none},
      {settings("openai", "https://dashscope.example/v1", "qwen-max"), ProviderFamily::generic, true, true, true, true,
       ThinkingSwitch::enable_thinking_flag},
      {settings("openai", "https://DashScope.example/v1", "DeepSeek-R1"), ProviderFamily::generic, true, false, false,
       true, ThinkingSwitch::thinking_object},
      {settings("openai", "https://api.example/v1", "gpt-4o"), ProviderFamily::generic, false, true, true, true,
       ThinkingSwitch::none},
  };
  for (const auto& c : cases) {
    ProviderQuirks q = detect_provider_quirks(c.settings);
    SCOPED_TRACE(c.settings.base_url + " " + c.settings.model);
    EXPECT_EQ(q.family, c.family);
    EXPECT_EQ(q.qwen_family, c.qwen);
    EXPECT_EQ(q.tool_choice_auto, c.tool_choice);
    EXPECT_EQ(q.tool_choice_required, c.tool_choice);
    EXPECT_EQ(q.tool_choice_none, c.tool_choice);
    EXPECT_EQ(q.thinking_allowed, c.thinking_allowed);
    EXPECT_EQ(q.allow_stream_fallback, c.stream_fallback);
    EXPECT_EQ(q.thinking_switch, c.thinking_switch);
  }
}

TEST(ProviderQuirks, ProviderKeyIsLowerCaseWithoutSchemeSlashesOrBlanks) {
  EXPECT_EQ(provider_key(" OPENAI ", "https://API.Example.com/V1//", "  GPT-4o "), "openai:api.example.com/v1:gpt-4o");
}

TEST(ProviderQuirks, ThinkingModeAndParams) {
  ProviderQuirks qwen = detect_provider_quirks(settings("openai", "https://dashscope.example", "qwen"));
  EXPECT_TRUE(resolve_thinking_mode(qwen, "chat", "required").disable_thinking);
  EXPECT_FALSE(resolve_thinking_mode(qwen, "chat", "auto").disable_thinking);
  EXPECT_FALSE(resolve_thinking_mode(qwen, "chat", "none").disable_thinking);
  for (const auto& s : {settings("openai", "https://api.example", "gpt"), settings("gemini", "https://g", "g")}) {
    ThinkingMode wander = resolve_thinking_mode(detect_provider_quirks(s), "wander", "auto");
    EXPECT_TRUE(wander.disable_thinking);
    EXPECT_FALSE(wander.allow_stream_fallback);
  }
  Json body = {{"enable_thinking", true}};
  apply_thinking_params(qwen, body);
  EXPECT_EQ(body["enable_thinking"], false);
  Json deepseek_body = Json::object();
  apply_thinking_params(detect_provider_quirks(settings("openai", "https://x", "deepseek-chat")), deepseek_body);
  EXPECT_EQ(deepseek_body["thinking"], (Json{{"type", "disabled"}}));
}

TEST(TransportFaultKind, Table) {
  std::vector<std::pair<std::string, TransportFaultKind>> cases = {
      {"chat generation cancelled", TransportFaultKind::cancelled},
      {"Connection timed out while connecting", TransportFaultKind::timeout},
      {"Error in the HTTP2 framing layer", TransportFaultKind::http2_framing},
      {"Transferred a partial file", TransportFaultKind::partial_body},
      {"Recv failure: CONNECTION RESET by peer", TransportFaultKind::empty_reply},
      {"Failed to connect to 127.0.0.1 port 1: Connection refused", TransportFaultKind::connect},
      {"Invalid JSON in answer", TransportFaultKind::parse},
      {"something odd", TransportFaultKind::unknown},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(transport_fault_kind(text), kind) << text;
}

TEST(TransportErrors, DisplayTextAndClientDiagnostics) {
  OpenAiTransportError error = new_transport_error(TransportFaultKind::status, false, "AI request failed: HTTP 502 x");
  error.status = 502;
  EXPECT_EQ(transport_error_text(error), "AI request failed: HTTP 502 x (HTTP 502)");
  error.raw = "  body  ";
  EXPECT_EQ(transport_error_text(error), "AI request failed: HTTP 502 x\nRaw response: body");

  // The flag list always spells "timeout:"; a refused connection is still "connect".
  ClientFailure refused;
  refused.message = "Failed to connect to 127.0.0.1 port 9: Couldn't connect to server";
  refused.connect = true;
  refused.during_request = true;
  refused.url = "http://127.0.0.1:9/v1/chat/completions";
  refused.causes = {"Couldn't connect to server"};
  EXPECT_EQ(http_client_error_diagnostic(refused),
            "message=Failed to connect to 127.0.0.1 port 9: Couldn't connect to server | flags=timeout:false "
            "connect:true request:true body:false decode:false status:false | "
            "error_url=http://127.0.0.1:9/v1/chat/completions | source[1]=Couldn't connect to server");
  EXPECT_EQ(transport_error_from_client(refused, false).kind, TransportFaultKind::connect);
}

// A turn loop tells a stopped request, one out of time and a provider's
// failure apart by the failure's kind; the text stays the transport's own.
TEST(TransportErrors, AFailureCarriesTheKindOfItsFault) {
  const std::pair<TransportFaultKind, ErrorKind> cases[] = {
      {TransportFaultKind::cancelled, ErrorKind::Cancelled},
      {TransportFaultKind::timeout, ErrorKind::TimedOut},
      {TransportFaultKind::connect, ErrorKind::OutsideService},
      {TransportFaultKind::status, ErrorKind::OutsideService},
      {TransportFaultKind::parse, ErrorKind::OutsideService},
      {TransportFaultKind::unknown, ErrorKind::OutsideService},
  };
  for (const auto& [fault, kind] : cases) {
    OpenAiTransportError error = new_transport_error(fault, false, "不是原来的文字");
    Error failure = transport_failure(error);
    EXPECT_EQ(failure.kind, kind) << fault_kind_label(fault);
    EXPECT_EQ(failure.message, transport_error_text(error));
  }
  EXPECT_EQ(transport_failure(cancelled_transport_error(false)).message, "chat generation cancelled");
}

TEST(RequestHeaders, StreamFlagKeyAndIdentityEncoding) {
  OpenAiTransportRequest request;
  request.settings = settings("openai", "  https://api.example/v1//  ", "gpt");
  request.settings.api_key = "   ";
  request.body = {{"stream", "true"}};
  auto headers = openai_request_headers(request);
  EXPECT_EQ(chat_completions_url(request.settings.base_url), "https://api.example/v1/chat/completions");
  std::map<std::string, std::string> by_name(headers.begin(), headers.end());
  EXPECT_EQ(by_name["Accept"], "application/json") << "only the boolean true streams";
  EXPECT_EQ(by_name.count("Authorization"), 0u);
  EXPECT_EQ(by_name.count("Accept-Encoding"), 0u);

  request.settings = settings("openai", "https://dashscope.example/v1", "qwen");
  request.settings.api_key = "  sk-1  ";
  request.body = {{"stream", true}};
  headers = openai_request_headers(request);
  by_name = {headers.begin(), headers.end()};
  EXPECT_EQ(by_name["Accept"], "text/event-stream");
  EXPECT_EQ(by_name["Authorization"], "Bearer sk-1");
  EXPECT_EQ(by_name["Accept-Encoding"], "identity");
  EXPECT_EQ(by_name["Connection"], "keep-alive");
}

TEST(ErrorClassification, TheFifteenRows) {
  struct Case {
    std::string error;
    AgentErrorCategory category;
    AgentErrorLayer layer;
    bool retryable;
    std::string message;
  };
  using C = AgentErrorCategory;
  using L = AgentErrorLayer;
  std::vector<Case> cases = {
      {"You exceeded your current quota", C::auth, L::auth, false, "余额不足，请及时充值"},
      {"账户余额不足", C::auth, L::auth, false, "余额不足，请及时充值"},
      {"quota and billing details", C::auth, L::auth, false, "余额不足，请及时充值"},
      {"AI request failed: HTTP (401): unauthorized", C::auth, L::auth, false, "登陆失效，请重新登陆"},
      {"AI request failed: HTTP 403 forbidden", C::auth, L::auth, false, "API 权限受限，请检查密钥、额度或模型权限"},
      {"timeout while rate limit applied", C::rate_limit, L::rate_limit, true, "请求频率受限"},
      {"json fallback returned nothing", C::recovery_incomplete, L::recovery, false, "执行恢复失败"},
      {"tool search failed", C::tool_execution, L::tool, false, "工具执行失败"},
      {"curl: (18) transfer closed", C::partial_body, L::transport, true, "流式响应中断"},
      {"Error in the HTTP2 framing layer", C::http2_framing, L::transport, true, "网络传输异常"},
      {"request timeout", C::timeout, L::transport, true, "请求超时"},
      {"broken pipe", C::transport, L::transport, true, "网络传输异常"},
      {"tool_choice unsupported by model", C::protocol_mismatch, L::protocol, false, "模型协议不兼容"},
      {"Invalid JSON response: x", C::protocol_mismatch, L::protocol, true, "模型协议不兼容"},
      {"InvalidParameter: temperature", C::invalid_request, L::protocol, true, "请求参数不兼容"},
      {"filepath is required", C::persistence, L::persistence, false, "工作区数据异常"},
      {"quota alone", C::unknown, L::unknown, false, "执行异常"},
  };
  for (const auto& c : cases) {
    auto got = classify_agent_error(c.error, std::nullopt, std::nullopt);
    SCOPED_TRACE(c.error);
    EXPECT_EQ(got.category, c.category);
    EXPECT_EQ(got.layer, c.layer);
    EXPECT_EQ(got.retryable, c.retryable);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.code, category_name(c.category));
  }
}

TEST(ErrorClassification, StatusWalkAndTransport) {
  EXPECT_EQ(http_status_in_text("HTTP 4O1 then http 429:"), 429);
  EXPECT_EQ(http_status_in_text("no status here"), std::nullopt);
  auto c = classify_agent_error("  failed over http1.1  ", std::string("openai:x:y"), std::string("  m  "));
  EXPECT_EQ(c.transport, "http1.1");
  EXPECT_EQ(c.raw, "failed over http1.1");
  EXPECT_EQ(c.model, "m");
}

TEST(ErrorClassification, EmptyErrorPayload) {
  Json payload = chat_error_user_message("", std::nullopt, std::string("  "), std::string("s-9"));
  EXPECT_EQ(payload.size(), 15u);
  EXPECT_EQ(payload["category"], "unknown");
  EXPECT_EQ(payload["raw"], "");
  EXPECT_EQ(payload["detail"], "");
  EXPECT_EQ(payload["statusCode"], 0);
  EXPECT_TRUE(payload["httpStatus"].is_null());
  EXPECT_TRUE(payload["modelName"].is_null());
  EXPECT_EQ(payload["sessionId"], "s-9");
  EXPECT_EQ(payload["hint"], "");
  Json limited = chat_error_user_message("HTTP 429 slow down", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(limited["httpStatus"], 429);
  EXPECT_EQ(limited["hint"], "可稍后重试。");
}

}  // namespace
}  // namespace zarvo
