// Classification of model call failures.
#include "llm_transport/error_classification.h"

#include <charconv>
#include <initializer_list>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool has_any(const std::string& text, std::initializer_list<std::string_view> needles) {
  for (auto needle : needles)
    if (text.find(needle) != std::string::npos) return true;
  return false;
}

struct Row {
  AgentErrorCategory category;
  AgentErrorLayer layer;
  bool retryable;
  const char* message;
};

Row category_row(const std::string& raw, const std::string& lower, std::optional<uint16_t> status) {
  using C = AgentErrorCategory;
  using L = AgentErrorLayer;
  if (has_any(lower, {"insufficient_quota", "insufficient quota", "insufficient balance", "balance is insufficient",
                      "not enough balance", "exceeded your current quota"}) ||
      (has_any(lower, {"quota"}) && has_any(lower, {"billing"})) || has_any(raw, {"余额不足", "额度不足"}))
    return {C::auth, L::auth, false, "余额不足，请及时充值"};
  if (has_any(raw, {"登录失效", "登陆失效", "重新登录", "重新登陆"}) ||
      has_any(lower, {"invalid access token", "invalid api key", "api_key_required"}) || status == 401)
    return {C::auth, L::auth, false, "登陆失效，请重新登陆"};
  if (status == 403) return {C::auth, L::auth, false, "API 权限受限，请检查密钥、额度或模型权限"};
  if (status == 429 || has_any(lower, {"rate limit", "too many requests"}))
    return {C::rate_limit, L::rate_limit, true, "请求频率受限"};
  if (has_any(lower, {"required execution steps", "required tool execution", "empty fallback response",
                      "interactive fallback returned", "json fallback returned"}))
    return {C::recovery_incomplete, L::recovery, false, "执行恢复失败"};
  if (has_any(lower, {"tool "}) && has_any(lower, {" failed", "error"}))
    return {C::tool_execution, L::tool, false, "工具执行失败"};
  if (has_any(lower, {"curl: (18)", "partial file", "unexpected eof", "error decoding response body"}))
    return {C::partial_body, L::transport, true, "流式响应中断"};
  if (has_any(lower, {"curl: (16)", "http2 framing"})) return {C::http2_framing, L::transport, true, "网络传输异常"};
  if (has_any(lower, {"timeout"})) return {C::timeout, L::transport, true, "请求超时"};
  if (has_any(lower, {"network", "broken pipe", "connection reset", "empty reply"}))
    return {C::transport, L::transport, true, "网络传输异常"};
  if (has_any(lower, {"does not support this tool_choice", "tool_choice parameter", "reasoning_content"}) ||
      (has_any(lower, {"tool_choice"}) && has_any(lower, {"unsupported"})))
    return {C::protocol_mismatch, L::protocol, false, "模型协议不兼容"};
  if (has_any(lower, {"invalid json", "unsupported runtime protocol"}))
    return {C::protocol_mismatch, L::protocol, true, "模型协议不兼容"};
  if (has_any(lower, {"invalidparameter", "invalid_request_error"}))
    return {C::invalid_request, L::protocol, true, "请求参数不兼容"};
  if (has_any(lower, {"workspace", "filepath is required", "path is required"}))
    return {C::persistence, L::persistence, false, "工作区数据异常"};
  return {C::unknown, L::unknown, false, "执行异常"};
}


bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view layer_name(AgentErrorLayer layer) { return variant_names(layer)[static_cast<size_t>(layer)]; }
std::string_view category_name(AgentErrorCategory category) {
  return variant_names(category)[static_cast<size_t>(category)];
}

std::optional<uint16_t> http_status_in_text(std::string_view text) {
  auto words = split_ascii_words(text);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (text_ascii_lower(words[i]) != "http") continue;
    std::string_view next = words[i + 1];
    while (!next.empty() && !is_digit(next.front())) next.remove_prefix(1);
    while (!next.empty() && !is_digit(next.back())) next.remove_suffix(1);
    if (next.empty()) continue;
    uint16_t value = 0;
    auto [end, ec] = std::from_chars(next.data(), next.data() + next.size(), value);
    if (ec == std::errc() && end == next.data() + next.size()) return value;
  }
  return std::nullopt;
}

AgentErrorClassification classify_agent_error(std::string_view error, const std::optional<std::string>& provider_key,
                                              const std::optional<std::string>& model) {
  AgentErrorClassification out;
  std::string raw = trim_text(error);
  std::string lower = text_ascii_lower(raw);
  out.http_status = http_status_in_text(raw);
  if (lower.find("http1.1") != std::string::npos) {
    out.transport = "http1.1";
  } else if (has_any(lower, {"transport=default", "transport retry"})) {
    out.transport = "default";
  }
  Row row = category_row(raw, lower, out.http_status);
  out.category = row.category;
  out.layer = row.layer;
  out.retryable = row.retryable;
  out.message = row.message;
  out.code = std::string(category_name(row.category));
  out.raw = raw;
  if (!raw.empty()) out.detail = raw;
  out.provider_key = provider_key;
  if (model && !is_blank(*model)) out.model = trim_text(*model);
  return out;
}

Json chat_error_user_message(std::string_view error, const std::optional<std::string>& provider_key,
                             const std::optional<std::string>& model, const std::optional<std::string>& session_id) {
  AgentErrorClassification c = classify_agent_error(error, provider_key, model);
  auto text_or_null = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  return Json{
      {"message", c.message},
      {"title", c.message},
      {"raw", c.raw},
      {"detail", c.detail.value_or("")},
      {"hint", c.retryable ? "可稍后重试。" : ""},
      {"category", std::string(category_name(c.category))},
      {"layer", std::string(layer_name(c.layer))},
      {"retryable", c.retryable},
      {"statusCode", c.http_status ? *c.http_status : 0},
      {"httpStatus", c.http_status ? Json(*c.http_status) : Json(nullptr)},
      {"errorCode", c.code},
      {"providerKey", text_or_null(c.provider_key)},
      {"modelName", text_or_null(c.model)},
      {"transportMode", text_or_null(c.transport)},
      {"sessionId", text_or_null(session_id)},
  };
}

}  // namespace zarvo
