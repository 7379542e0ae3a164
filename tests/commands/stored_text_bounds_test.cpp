// Names, titles, labels and prompts that the advisor, wander, brand
// workspace, media job and account channels store: each at its bound is
// taken, one past it and a 20 MB one are refused with the field's bound and
// nothing of them is stored; answers that hand stored records back carry
// long texts as excerpts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "accounts/accounts_api.h"
#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "media_runtime/media_runtime_loop.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// `count` wide characters: three bytes each, so a byte count is no
// character count.
std::string wide(size_t count, std::string_view character = "名") {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += character;
  return text;
}

class StoredTextBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json{{"image_model", "gpt-image-1"},
                                                     {"image_endpoint", "http://127.0.0.1:1/v1"}});
  }
  void TearDown() override { stop_media_runtime(*state_); }

  // The error text of a failed call or of a refusal ({"success": false}),
  // else "".
  std::string error_of(const std::string& channel, const Json& payload) {
    auto got = dispatch_ipc_channel(*state_, channel, payload);
    if (!got) return got.error();
    if (got->is_object() && got->value("success", true) == false && got->contains("error"))
      return (*got)["error"].is_string() ? (*got)["error"].get<std::string>() : got->dump();
    return "";
  }
  Json call(const std::string& channel, const Json& payload) {
    auto got = dispatch_ipc_channel(*state_, channel, payload);
    EXPECT_TRUE(got.ok()) << channel << ": " << (got.ok() ? "" : got.error());
    return got.ok() ? *got : Json();
  }
  std::string account_import_error(const Json& body) {
    auto reply = serve_accounts_api(*state_, "POST", "/api/accounts/import-sessions", body.dump());
    if (!reply) return reply.error();
    if (reply->status >= 400) return reply->body.value("error", reply->body.dump());
    return "";
  }
  // Whether a file under the test's home holds `needle`: a refused value
  // would have left it there.
  bool home_holds(const std::string& needle) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(env_.root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  std::unique_ptr<AppState> state_;
};

TEST_F(StoredTextBounds, EachFieldIsTakenAtItsBoundAndRefusedPastIt) {
  const Json created = call("advisors:create", Json{{"name", "顾问"}});
  ASSERT_TRUE(created["id"].is_string()) << created.dump().substr(0, 400);
  const std::string advisor = created["id"];
  const Json product = call("brand-workspace:product:upsert", Json{{"name", "商品"}});
  const std::string product_id = product["product"]["product"]["id"];
  const Json card{{"id", "c"}, {"type", "note"}, {"content", "x"}};
  auto cards = [&](const std::string& title) {
    Json items = Json::array();
    for (int i = 0; i < 3; ++i) {
      Json item = card;
      item["id"] = "c" + std::to_string(i);
      item["title"] = title;
      items.push_back(std::move(item));
    }
    return Json{{"items", items}};
  };
  const std::string huge(20u << 20, 'a');
  struct Case {
    std::string field;
    std::string channel;  // "" for the accounts route
    std::function<Json(const std::string&)> payload;
    size_t bound = 256;  // characters; for a prompt its bytes
    bool prompt = false;
  };
  const std::vector<Case> cases{
      {"成员名称", "advisors:create",
       [](const std::string& v) {
         return Json{{"name", v}};
       }},
      {"成员名称", "advisors:update",
       [&](const std::string& v) {
         return Json{{"id", advisor}, {"name", v}};
       }},
      {"系统提示词", "advisors:create",
       [](const std::string& v) {
         return Json{{"name", "n"}, {"systemPrompt", v}};
       },
       1u << 20, true},
      {"成员性格", "advisors:update",
       [&](const std::string& v) {
         return Json{{"id", advisor}, {"personality", v}};
       },
       1u << 20, true},
      {"品牌名称", "brand-workspace:brand:upsert",
       [](const std::string& v) {
         return Json{{"name", v}};
       }},
      {"商品名称", "brand-workspace:product:upsert",
       [](const std::string& v) {
         return Json{{"name", v}};
       }},
      {"SKU 名称", "brand-workspace:sku:upsert",
       [&](const std::string& v) {
         return Json{{"productId", product_id}, {"name", v}};
       }},
      {"详情页标题", "brand-workspace:product-detail-page:upsert",
       [&](const std::string& v) {
         return Json{{"productId", product_id}, {"platform", "taobao"}, {"title", v}};
       }},
      {"素材组标题", "brand-workspace:product-asset-group:upsert",
       [&](const std::string& v) {
         return Json{{"productId", product_id}, {"contentType", "main"}, {"title", v}};
       }},
      {"图片名称", "brand-workspace:brand:upsert",
       [](const std::string& v) {
         return Json{{"name", "b"},
                     {"images", Json::array({{{"dataUrl", testing::data_url("image/png", testing::png_bytes(2, 2))},
                                              {"name", v}}})}};
       }},
      {"达人名称", "brand-workspace:video-creator:generate",
       [](const std::string& v) {
         return Json{{"name", v},         {"gender", "女"},     {"ageRange", "20-30"},
                     {"appearance", "a"}, {"bodyType", "匀称"}, {"persona", Json::object()}};
       }},
      {"品牌名称", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"brand", {{"name", v}}}};
       }},
      {"店铺名称", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"brand", {{"name", "b"}}}, {"shop", {{"name", v}}}};
       }},
      // A brand given as text is its name; a payload without a brand is one.
      {"品牌名称", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"brand", v}};
       }},
      {"品牌名称", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"name", v}};
       }},
      {"品牌描述", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"brand", {{"name", "x"}, {"description", v}}}};
       },
       1u << 20, true},
      {"图片名称", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"brand", {{"name", "x"}, {"images", Json::array({{{"role", "logo"}, {"name", v}}})}}}};
       }},
      {"商品列表中的名称", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"brand", {{"name", "x"}}}, {"productListCapture", {{"items", Json::array({{{"name", v}}})}}}};
       }},
      {"店铺截图中的文字", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"brand", {{"name", "x"}}}, {"screenshotCapture", {{"page", {{"text", v}}}}}};
       },
       1u << 20, true},
      {"来源中的字段名", "brand-workspace:initialization-draft:submit",
       [](const std::string& v) {
         return Json{{"brand", {{"name", "x"}}}, {"source", {{v, "taobao"}}}};
       }},
      {"标题", "generation:submit-image",
       [](const std::string& v) {
         return Json{{"prompt", "p"}, {"title", v}};
       }},
      {"提示词", "generation:submit-image",
       [](const std::string& v) {
         return Json{{"prompt", v}};
       },
       1u << 20, true},
      {"素材标题", "wander:brainstorm", cards},
      {"请求ID", "wander:brainstorm",
       [&](const std::string& v) {
         return Json{{"items", cards("t")["items"]}, {"options", {{"requestId", v}}}};
       }},
      {"账号名称", "",
       [](const std::string& v) {
         return Json{{"platform", "douyin"}, {"username", v}};
       }},
      {"平台账号ID", "",
       [](const std::string& v) {
         return Json{{"platform", "douyin"}, {"platformUserId", v}};
       }},
  };
  for (const Case& c : cases) {
    const std::string label = c.field + " " + (c.channel.empty() ? "accounts import" : c.channel);
    auto error = [&](const std::string& value) {
      return c.channel.empty() ? account_import_error(c.payload(value)) : error_of(c.channel, c.payload(value));
    };
    const std::string refused =
        c.field + "不能超过 " +
        (c.prompt ? std::to_string(c.bound >> 20) + " MiB" : std::to_string(c.bound) + " 个字符");
    // The value at the bound and the one past it differ in every character,
    // so what is stored tells them apart.
    const std::string at = c.prompt ? std::string(c.bound, 'p') : wide(c.bound);
    const std::string past = c.prompt ? std::string(c.bound + 1, 'q') : wide(c.bound + 1, "超");
    // At the bound the field is not what fails the call (wander has no
    // model here and fails later).
    EXPECT_NE(error(at), refused) << label;
    EXPECT_EQ(error(past), refused) << label;
    EXPECT_EQ(error(huge), refused) << label;
    stop_media_runtime(*state_);
    EXPECT_FALSE(home_holds(past.substr(0, 3 * 64))) << label << ": the value past the bound was stored";
    EXPECT_FALSE(home_holds(huge.substr(0, 4096))) << label << ": the 20 MB value was stored";
  }
}

TEST_F(StoredTextBounds, AnswersThatHandRecordsBackCarryLongTextsAsExcerpts) {
  // A draft of a shop text at its bound and a storefront picture: the
  // answer holds the picture whole and the text as an excerpt; the stored
  // draft is whole.
  const std::string picture = testing::data_url("image/png", testing::png_bytes(64, 64));
  const std::string text(1u << 20, 't');
  Json submitted = call("brand-workspace:initialization-draft:submit",
                        Json{{"brand",
                              {{"name", "品牌"},
                               {"images", Json::array({{{"role", "storefront_screenshot"}, {"dataUrl", picture}}})}}},
                             {"shop", {{"name", "店"}, {"description", text}}}});
  EXPECT_LT(submitted.dump().size(), picture.size() + 64 * 1024);
  EXPECT_EQ(submitted["draft"]["brand"]["images"][0]["dataUrl"], picture);
  EXPECT_EQ(submitted["draft"]["brand"]["name"], "品牌");
  EXPECT_NE(submitted["draft"]["shop"]["description"].get<std::string>().find("...<truncated:"), std::string::npos);
  Json stored = call("brand-workspace:initialization-draft:get", nullptr);
  EXPECT_EQ(stored["draft"]["shop"]["description"], text);

  // Jobs of a megabyte's prompt each: the listing carries excerpts, one job's
  // view the whole prompt.
  const std::string prompt(1u << 20, 'q');
  std::string id;
  for (int i = 0; i < 4; ++i) id = call("generation:submit-image", Json{{"prompt", prompt}})["jobId"];
  Json listed = call("generation:list-jobs", Json{{"limit", 50}});
  ASSERT_EQ(listed["items"].size(), 4u);
  EXPECT_LT(listed.dump().size(), 256u * 1024);
  EXPECT_EQ(listed["items"][0]["jobId"].is_string(), true);
  Json one = call("generation:get-job", Json{{"jobId", id}});
  EXPECT_EQ(one["request"]["prompt"], prompt);
}

}  // namespace
}  // namespace zarvo
