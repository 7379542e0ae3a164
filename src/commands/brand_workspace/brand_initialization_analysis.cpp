// Brand initialization analysis.
#include "commands/brand_workspace/brand_initialization_analysis.h"

#include <chrono>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/bridge/session_bridge.h"
#include "commands/brand_workspace/brand_initialization_runs.h"
#include "commerce/commerce_database.h"
#include "commerce/image_attachments.h"
#include "commerce/initialization_drafts.h"
#include "commerce/product_bundles.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "llm_transport/intent_routing.h"
#include "media/image_source.h"
#include "records/runtime_records.h"

namespace fs = std::filesystem;

namespace zarvo {

namespace {

constexpr const char* kMode = "brand-initialization";
constexpr const char* kSkill = "brand-initialization-analysis";
constexpr uint64_t kMaxIconBytes = 2097152;

constexpr std::string_view kSystemInstruction =
    "You are an ecommerce brand strategist and visual brand analyst for Zarvo. Return strict JSON only in Chinese. "
    "Analyze the store initialization draft and attached images internally. Attached images may include "
    "brand-icon.png for the store avatar/logo and storefront-screenshot.png for the homepage screenshot. First "
    "inspect the brand icon for logo shape, symbol, color, and brand temperament; then combine it with the homepage "
    "screenshot for store category, audience, selling logic, and visual direction. Do not return free-form Markdown. "
    "Use exactly these English JSON keys and do not translate key names: brandName, positioning, targetUsers, "
    "sellingPoints, brandKeywords, visualDirection, confidence. These are final brand plan fields, not "
    "screenshot-analysis fields. The final document can analyze the current state internally, but it must only "
    "write how the brand should be defined and presented. Do not write screenshot evidence, platform summaries, "
    "problems, upgrade language, or disclaimers.";

// The image text of an element: the value of the first of `keys` it has;
// none when that value is not text.
std::optional<std::string> image_text(const Json& element, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = element.find(key);
    if (it == element.end()) continue;
    if (!it->is_string()) return std::nullopt;
    return trim_text(it->get_ref<const std::string&>());
  }
  return std::nullopt;
}

bool role_is(const Json& element, std::initializer_list<const char*> roles) {
  auto it = element.find("role");
  if (it == element.end() || !it->is_string()) return false;
  for (const char* role : roles)
    if (*it == role) return true;
  return false;
}

bool is_data_image(const std::string& text) { return text.size() >= 11 && text.starts_with("data:image/"); }

std::string icon_mime_from_url(const std::string& url) {
  std::string path = text_ascii_lower(std::string_view(url).substr(0, url.find('?')));
  if (path.ends_with(".jpg") || path.ends_with(".jpeg")) return "image/jpeg";
  if (path.ends_with(".png")) return "image/png";
  if (path.ends_with(".webp")) return "image/webp";
  if (path.ends_with(".gif")) return "image/gif";
  return "image/jpeg";
}

Json route_metadata() {
  return Json{{"phase", "agent_starting"},
              {"statusText", "正在分析品牌"},
              {"source", "brand-space-initialization"},
              {"sourceSurface", kMode},
              {"contextType", kMode},
              {"runtimeMode", kMode},
              {"activeSkills", Json::array({kSkill})},
              {"skillName", kSkill},
              {"intent", "direct_answer"},
              {"preferredRole", "planner"}};
}

bool task_was_cancelled(const AppState& state, const std::string& task_id) {
  auto status = with_store(state, [&](const AppStore& store) {
    for (const auto& task : store_list<RuntimeTask>(store))
      if (task.id == task_id) return task.status;
    return std::string();
  });
  return status.ok() && *status == "cancelled";
}

}  // namespace

std::string brand_analysis_prompt(const Json& prompt_draft, bool with_images) {
  std::string task = "分析这个店铺初始化草稿，用于创建一个品牌空间。";
  task += with_images ? "必须结合随消息附带的品牌图标和店铺页面截图进行视觉分析；"
                      : "当前没有可用截图，只基于结构化资料分析；";
  task +=
      "截图分析只作为内部思考，最终输出必须是品牌方案，不是截图备注。最终 JSON 字段必须对应 BrandProfile.md 的 5 "
      "个一级字段：品牌定位、目标用户、核心卖点、品牌关键词、视觉方向。不要输出店铺呈现方式。不要在最终字段里写“当前、原图、截图、升级、优化、改进、问题、Avoid、不要、避免、无法判断、需确认、推测”等过程性或否定表达。平台数据只能转化成购买理由、信任表达或视觉方向，不要堆到品牌定位和关键词里。";
  task += "\n\n初始化草稿 JSON:\n" + json_compact_text(prompt_draft);
  return std::string(kSystemInstruction) + "\n\n" + task;
}

// Fetched into a private folder of this program's own, read whole and
// removed: nothing of the icon's download lies in the workspace, where the
// agent's commands could put a link in its place while it comes in.
Result<std::string> download_brand_icon(const std::string& url) {
  ZARVO_TRY_ASSIGN(std::string bytes, download_web_image_bytes(url, kMaxIconBytes, std::chrono::seconds(10)));
  if (bytes.empty() || bytes.size() > kMaxIconBytes) return Error{"图片为空或超过品牌分析附件大小限制"};
  return "data:" + icon_mime_from_url(url) + ";base64," + encode_base64(bytes);
}

Result<BrandAnalysisReply> run_brand_initialization_analysis(AppState& state, const Json& draft,
                                                             const Json& attachments) {
  std::string brand_name = json_brand_name(draft).value_or("未命名品牌");
  Json metadata = route_metadata();
  IntentRoute route = infer_intent_route(kMode, "分析品牌初始化资料", &metadata);
  ZARVO_TRY_ASSIGN(BrandInitializationSession session,
                   start_brand_initialization_session(state, route, brand_name, metadata));
  Json payload{{"sessionId", session.session_id},
               {"taskId", session.task_id},
               {"runtimeMode", kMode},
               {"message", brand_analysis_prompt(draft, !attachments.is_null())},
               // The prompt is the app's own: the session and the run show what it asks for.
               {"displayMessage", "分析品牌初始化资料：" + brand_name},
               {"title", brand_initialization_title(brand_name)},
               {"metadata",
                {{"contextType", kMode},
                 {"source", "brand-space-initialization"},
                 {"runtimeMode", kMode},
                 {"activeSkills", Json::array({kSkill})},
                 {"skillName", kSkill},
                 {"runtimeTaskId", session.task_id}}},
               {"modelConfig",
                {{"runtimeMode", kMode},
                 {"sourceId", "zarvo_official_auto"},
                 {"modelName", "qwen3.5-omni-flash"},
                 {"reasoningEffort", "low"}}},
               {"attachment", attachments},
               {"persistUserMessage", true}};
  auto answer = send_bridge_message(state, payload);
  auto fail = [&](const std::string& error) -> Error {
    // A turn the person cancelled (its task cancelled from the window) stays
    // cancelled; only a turn that failed on its own is recorded as failed.
    if (task_was_cancelled(state, session.task_id)) {
      (void)record_brand_initialization_result(state, session.task_id, "cancelled", "cancelled", "品牌分析已取消",
                                               error, std::nullopt);
      return Error{"品牌分析已取消"};
    }
    (void)record_brand_initialization_result(state, session.task_id, "failed", "agent_failed", "品牌分析失败", error,
                                             std::nullopt);
    return Error{error};
  };
  if (!answer.ok()) return fail(answer.error());
  std::string session_id = session.session_id;
  if (auto it = answer->find("sessionId"); it != answer->end() && it->is_string() && !is_blank(it->get<std::string>()))
    session_id = trim_text(it->get<std::string>());
  std::string reply;
  if (auto it = answer->find("response"); it != answer->end() && it->is_string())
    reply = trim_text(it->get<std::string>());
  if (reply.empty()) return fail("品牌分析 Agent 没有返回内容");
  size_t characters = 0;
  for (size_t i = 0; i < reply.size(); i += text_char_length_at(reply, i)) ++characters;
  (void)record_brand_initialization_result(state, session.task_id, "completed", "completed", "品牌分析完成",
                                           std::nullopt,
                                           Json{{"agentSessionId", session_id}, {"responseLength", characters}});
  (void)archive_brand_initialization_session(state, session_id);
  return BrandAnalysisReply{reply, session_id, session.task_id};
}

Result<Json> analyze_initialization_draft(AppState& state) {
  ZARVO_TRY_ASSIGN(auto loaded, load_initialization_draft(state));
  if (!loaded) return Error{"还没有收到店铺资料"};
  Json draft = std::move(*loaded);
  Json prompt_draft = draft;
  omit_inline_images(prompt_draft);
  Json input{{"screenshotUsed", false}, {"brandIconUsed", false}, {"brandIconError", nullptr}};
  Json attachments = Json::array();
  std::optional<std::string> oversize;
  const Json* images = nullptr;
  if (draft.is_object() && draft.contains("brand") && draft["brand"].is_object() && draft["brand"].contains("images") &&
      draft["brand"]["images"].is_array())
    images = &draft["brand"]["images"];
  if (images) {
    for (const auto& element : *images) {
      if (!element.is_object() || !role_is(element, {"brand_storefront_screenshot", "storefront_screenshot"})) continue;
      auto text = image_text(element, {"dataUrl", "data_url"});
      if (!text || !is_data_image(*text)) continue;
      auto attachment = prepare_image_attachment(*text, "attachment", "storefront-screenshot.png");
      if (!attachment.ok()) oversize = attachment.error();
      else if (*attachment) {
        attachments.push_back(**attachment);
        input["screenshotUsed"] = true;
      }
      break;
    }
    for (const auto& element : *images) {
      if (!element.is_object() || !role_is(element, {"brand_avatar", "shop_avatar", "avatar"})) continue;
      auto text = image_text(element, {"dataUrl", "data_url", "source", "url"});
      if (!text) continue;
      bool web =
          (text->size() >= 7 && text->starts_with("http://")) || (text->size() >= 8 && text->starts_with("https://"));
      if (!is_data_image(*text) && !web) continue;
      std::optional<std::string> data_url = *text;
      if (web) {
        auto downloaded = download_brand_icon(*text);
        if (!downloaded.ok()) {
          input["brandIconError"] = downloaded.error();
          data_url.reset();
        } else {
          data_url = *downloaded;
        }
      }
      if (data_url) {
        auto attachment = prepare_image_attachment(*data_url, "brand-icon", "brand-icon.png");
        if (!attachment.ok()) oversize = attachment.error();
        else if (*attachment) {
          attachments.push_back(**attachment);
          input["brandIconUsed"] = true;
        }
      }
      break;
    }
  }
  Json handed = attachments.empty() ? Json(nullptr) : attachments.size() == 1 ? attachments[0] : attachments;
  Result<BrandAnalysisReply> reply = oversize ? Result<BrandAnalysisReply>(Error{*oversize})
                                              : run_brand_initialization_analysis(state, prompt_draft, handed);
  if (!reply.ok()) {
    std::string message = "品牌分析 Agent 执行失败: " + reply.error();
    if (draft.is_object()) {
      draft["status"] = "analysis_failed";
      draft["analysisError"] = message;
      draft["updatedAt"] = now_millis_text();
      input["runtime"] = "agent";
      input["skill"] = kSkill;
      input["agentSessionId"] = nullptr;
      input["runtimeTaskId"] = nullptr;
      draft["analysisInput"] = input;
      (void)save_initialization_draft(state, draft);
    }
    return Error{message};
  }
  Json analysis;
  if (auto parsed = extract_json_from_text(reply->text)) analysis = *parsed;
  else
    analysis = Json{{"brandName", json_brand_name(draft).value_or("未命名品牌")},
                    {"brandDescription", reply->text},
                    {"confidence", "low"}};
  std::string profile = build_brand_profile_document(draft, analysis);
  if (analysis.is_object()) analysis["brandProfileMarkdown"] = profile;
  if (draft.is_object()) {
    std::string now = now_millis_text();
    draft["status"] = "analysis_ready";
    draft["analysis"] = analysis;
    draft.erase("analysisError");
    draft["analyzedAt"] = now;
    draft["updatedAt"] = now;
    input["runtime"] = "agent";
    input["skill"] = kSkill;
    input["agentSessionId"] = reply->session_id;
    input["runtimeTaskId"] = reply->task_id;
    draft["analysisInput"] = input;
  }
  ZARVO_TRY_STATUS(save_initialization_draft(state, draft));
  return Json{{"success", true}, {"draft", draft}, {"analysis", analysis}};
}

}  // namespace zarvo
