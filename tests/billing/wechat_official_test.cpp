// The WeChat official account channels and their client against the fake
// WeChat platform: the client's texts, article and cover choice, binding
// (checked before anything is stored, one record per AppID, the active
// mark), unbinding, the status without the secret, and drafts written as
// Markdown records with or without WeChat taking them.
#include <gtest/gtest.h>

#include <chrono>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/wechat_official/wechat_client.h"
#include "commands/wechat_official/wechat_official_channels.h"
#include "records/wechat_binding_record.h"
#include "support/fake_wechat.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo::testing {
namespace {

TEST(WechatClient, ErrorTexts) {
  struct Case {
    Json reply;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {Json{{"errcode", 40125}, {"errmsg", "invalid appsecret"}}, "WeChat token error 40125: invalid appsecret"},
           {Json::object(), "WeChat token error null: unknown error"},
           {Json{{"errcode", "x"}, {"errmsg", 5}}, "WeChat token error \"x\": unknown error"},
           {Json("not an object"), "WeChat token error null: unknown error"},
       })
    EXPECT_EQ(wechat_error_text("WeChat token error", c.reply), c.text) << c.reply.dump();
}

TEST(WechatClient, TheArticleHtml) {
  struct Case {
    const char* title;
    const char* content;
    const char* html;
  };
  for (const Case& c : std::vector<Case>{
           {"T", "\n  \r\n\n", "<article><h1>T</h1></article>"},
           {"", "one\r\n  a < b  \nthree", "<article><p>one</p><p>a &lt; b</p><p>three</p></article>"},
           {"<\"A\" & 'B'>", "x", "<article><h1>&lt;&quot;A&quot; &amp; &#39;B&#39;&gt;</h1><p>x</p></article>"},
       })
    EXPECT_EQ(wechat_article_html(c.title, c.content), c.html) << c.content;
  const Json body = wechat_draft_body("<T>", "x", "d", "thumb-1");
  ASSERT_EQ(body["articles"].size(), 1u);
  EXPECT_EQ(body["articles"][0], (Json{{"title", "<T>"},
                                       {"author", "Torvane"},
                                       {"digest", "d"},
                                       {"content", "<article><h1>&lt;T&gt;</h1><p>x</p></article>"},
                                       {"content_source_url", ""},
                                       {"thumb_media_id", "thumb-1"},
                                       {"need_open_comment", 0},
                                       {"only_fans_can_comment", 0}}));
  // Without a thumb nothing is sent.
  EXPECT_FALSE(try_add_wechat_draft(std::nullopt, "t", "c", "d", "token"));
}

TEST(WechatClient, TheCoverSource) {
  struct Case {
    Json payload;
    std::optional<std::string> source;
  };
  for (const Case& c : std::vector<Case>{
           {Json{{"cover", " "}, {"coverUrl", " https://x/c.png "}}, "https://x/c.png"},
           {Json{{"imageSource", "/a.png"}, {"metadata", {{"cover", "/b.png"}}}}, "/a.png"},
           {Json{{"metadata", {{"thumbUrl", "/b.png"}, {"images", {"/c.png"}}}}}, "/b.png"},
           {Json{{"metadata", {{"images", {"", "/c.png"}}}}}, ""},
           {Json{{"metadata", {{"images", {{{"src", "/s.png"}, {"url", "/u.png"}}}}}}}, "/u.png"},
           {Json{{"metadata", {{"images", {{{"alt", "x"}}, "/c.png"}}}}}, std::nullopt},
           {Json{{"metadata", {{"images", Json::array()}}}}, std::nullopt},
           {Json{{"metadata", "cover.png"}}, std::nullopt},
           {Json::object(), std::nullopt},
       })
    EXPECT_EQ(pick_cover_image_source(c.payload), c.source) << c.payload.dump();
}

TEST(WechatClient, OnlyHttpsOrTheLoopbackStandsForThePlatform) {
  for (const char* good : {"https://api.weixin.qq.com", "http://127.0.0.1:8080", "http://[::1]:9", "HTTP://127.0.0.1"})
    EXPECT_TRUE(acceptable_wechat_api_base(good)) << good;
  for (const char* bad : {"http://api.weixin.qq.com", "http://127.0.0.1.evil.example", "file:///etc", "https://", ""})
    EXPECT_FALSE(acceptable_wechat_api_base(bad)) << bad;
}

class WechatOfficial : public ::testing::Test {
 protected:
  void SetUp() override {
    wechat.reset();
    wechat.add_account("wx1234567890", "secret-one-7f3a9c");
    wechat.add_account("wx2222222222", "secret-two-7f3a9c");
    wechat.add_account("wx3333333333", "secret-three-7f3a9c");
    state = make_test_app_state(env, Json::object());
  }
  void TearDown() override {
    EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
    state.reset();
  }

  Json call(const std::string& channel, const Json& payload = Json::object()) {
    Result<Json> answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  }
  Json bind(const std::string& app_id, const std::string& secret, Json extra = Json::object()) {
    extra["appId"] = app_id;
    extra["secret"] = secret;
    return call("wechat-official:bind", extra);
  }
  std::vector<WechatOfficialBindingRecord> bindings() {
    auto list =
        with_store(*state, [](const AppStore& store) { return store_list<WechatOfficialBindingRecord>(store); });
    EXPECT_TRUE(list.ok());
    return list.ok() ? *list : std::vector<WechatOfficialBindingRecord>{};
  }
  std::vector<bool> active_marks() {
    std::vector<bool> marks;
    for (const auto& binding : bindings()) marks.push_back(binding.is_active);
    return marks;
  }

  FakeWechat& wechat = shared_fake_wechat();
  TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(WechatOfficial, BindingChecksTheCredentialsFirstAndKeepsOneRecordPerAppId) {
  EXPECT_EQ(call("wechat-official:bind", Json{{"appId", "wx1"}}),
            (Json{{"success", false}, {"error", kWechatBindMissing}}));
  EXPECT_EQ(call("wechat-official:bind", Json{{"appId", " "}, {"secret", "s"}})["error"], kWechatBindMissing);
  EXPECT_TRUE(wechat.requests().empty());

  // Refused credentials store nothing.
  Result<Json> refused =
      dispatch_ipc_channel(*state, "wechat-official:bind", Json{{"appId", "wx1234567890"}, {"secret", "wrong-secret"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "WeChat token error 40125: invalid appsecret");
  EXPECT_TRUE(bindings().empty());

  // The first account is active even when asked not to be.
  Json first = bind(" wx1234567890 ", "secret-one-7f3a9c", Json{{"setActive", false}});
  ASSERT_EQ(first["success"], true);
  EXPECT_EQ(first["binding"]["appId"], "wx1234567890");
  EXPECT_EQ(first["binding"]["name"], "微信公众号 wx1234");
  EXPECT_EQ(first["binding"]["isActive"], true);
  EXPECT_FALSE(first["binding"].contains("secret"));
  EXPECT_TRUE(first["binding"]["verifiedAt"].is_string());
  EXPECT_EQ(bind("wx2222222222", "secret-two-7f3a9c",
                 Json{{"setActive", false}, {"name", "第二个"}})["binding"]["isActive"],
            false);
  EXPECT_EQ(active_marks(), (std::vector<bool>{true, false}));
  // A text "false" is no boolean: it counts as true.
  bind("wx3333333333", "secret-three-7f3a9c", Json{{"setActive", "false"}});
  EXPECT_EQ(active_marks(), (std::vector<bool>{false, false, true}));

  // Binding again keeps id and creation, replaces the rest, and the name
  // goes back to its default without a name.
  const auto before = bindings()[1];
  Json again = bind("wx2222222222", "secret-two-7f3a9c", Json{{"setActive", true}});
  EXPECT_EQ(again["binding"]["id"], before.id);
  EXPECT_EQ(again["binding"]["createdAt"], before.created_at);
  EXPECT_EQ(again["binding"]["name"], "微信公众号 wx2222");
  EXPECT_EQ(active_marks(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(bindings().size(), 3u);

  Json status = call("wechat-official:get-status");
  EXPECT_EQ(status["bindings"].size(), 3u);
  EXPECT_EQ(status["activeBinding"]["appId"], "wx2222222222");
  EXPECT_EQ(status.dump().find("secret-"), std::string::npos);

  // The store file holds no secret in clear.
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  EXPECT_EQ(read_file(state->store_path).find("secret-two"), std::string::npos);
}

TEST_F(WechatOfficial, TheTokenRequestEncodesTheCredentials) {
  wechat.add_account("wx a&b=c", "s e&c=r");
  ASSERT_EQ(bind("wx a&b=c", "s e&c=r")["success"], true);
  EXPECT_EQ(wechat.requests_to("/cgi-bin/token").back().raw_query,
            "grant_type=client_credential&appid=wx%20a%26b%3Dc&secret=s%20e%26c%3Dr");
}

TEST_F(WechatOfficial, UnbindingMovesTheActiveMarkToTheFirstLeft) {
  bind("wx1234567890", "secret-one-7f3a9c");
  bind("wx2222222222", "secret-two-7f3a9c");
  bind("wx3333333333", "secret-three-7f3a9c");
  const auto list = bindings();
  EXPECT_EQ(active_marks(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(call("wechat-official:unbind", Json{{"bindingId", list[2].id}}), (Json{{"success", true}}));
  EXPECT_EQ(active_marks(), (std::vector<bool>{true, false}));
  EXPECT_EQ(call("wechat-official:unbind", Json{{"bindingId", "wechat-binding-0"}}), (Json{{"success", true}}));
  EXPECT_EQ(bindings().size(), 2u);
  // A blank or non-text id counts as none: everything goes.
  EXPECT_EQ(call("wechat-official:unbind", Json{{"bindingId", 5}}), (Json{{"success", true}}));
  EXPECT_TRUE(bindings().empty());
  EXPECT_EQ(call("wechat-official:get-status"),
            (Json{{"success", true}, {"bindings", Json::array()}, {"activeBinding", nullptr}}));
}

TEST_F(WechatOfficial, ADraftWithACoverGoesToWechatAndIsKeptAsARecord) {
  EXPECT_EQ(call("wechat-official:create-draft", Json{{"content", "  \n "}}),
            (Json{{"success", false}, {"error", kWechatDraftEmpty}}));
  EXPECT_EQ(call("wechat-official:create-draft", Json{{"content", "x"}}),
            (Json{{"success", false}, {"error", kWechatNotBound}}));
  bind("wx1234567890", "secret-one-7f3a9c", Json{{"name", "我的号"}});

  std::string content;
  for (int i = 0; i < 200; ++i) content += i % 50 == 49 && i < 199 ? "\n" : "字";
  Json draft = call("wechat-official:create-draft",
                    Json{{"content", "  " + content + "  "},
                         {"title", "第一篇"},
                         {"bindingId", "no-such-binding"},
                         {"sourcePath", "manuscripts/one.md"},
                         {"metadata", {{"images", {data_url("image/png", png_bytes(16, 16))}}}}});
  ASSERT_EQ(draft["success"], true) << draft.dump();
  EXPECT_EQ(draft["remote"], true);
  EXPECT_EQ(draft["title"], "第一篇");
  EXPECT_EQ(draft["digest"], std::string(content.substr(0, 120 * 3 - 2 * 2)));
  ASSERT_EQ(wechat.uploads().size(), 1u);
  EXPECT_EQ(wechat.uploads()[0].field, "media");
  EXPECT_EQ(wechat.uploads()[0].bytes, png_bytes(16, 16));
  ASSERT_EQ(wechat.drafts().size(), 1u);
  const Json article = wechat.drafts()[0]["articles"][0];
  EXPECT_EQ(article["thumb_media_id"], "thumb-1");
  EXPECT_EQ(article["author"], "Torvane");
  EXPECT_EQ(draft["mediaId"], "draft-2");

  const std::filesystem::path record = draft["path"].get<std::string>();
  EXPECT_EQ(record.filename(), "我的号-draft-2.md");
  const std::string text = read_file(record);
  const std::string head = "# 第一篇\n\n> Binding: 我的号 (wx1234567890)\n> Source: manuscripts/one.md\n> Created: ";
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - content.size()), content);
}

TEST_F(WechatOfficial, WithoutACoverOrASecretOnlyTheRecordIsWritten) {
  bind("wx1234567890", "secret-one-7f3a9c");
  Json draft = call("wechat-official:create-draft", Json{{"content", "正文"}});
  ASSERT_EQ(draft["success"], true);
  EXPECT_EQ(draft["remote"], false);
  EXPECT_EQ(draft["title"], "Untitled");
  EXPECT_EQ(draft["mediaId"].get<std::string>().rfind("wechat-draft-", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(draft["path"].get<std::string>()));
  EXPECT_TRUE(wechat.requests_to("/cgi-bin/draft/add").empty());

  // A thumb id from the metadata needs no upload.
  draft = call("wechat-official:create-draft", Json{{"content", "正文"}, {"metadata", {{"coverMediaId", "thumb-x"}}}});
  EXPECT_EQ(draft["remote"], true);
  EXPECT_EQ(wechat.drafts().back()["articles"][0]["thumb_media_id"], "thumb-x");
  EXPECT_TRUE(wechat.uploads().empty());

  // A refused upload leaves no thumb and so no remote draft.
  wechat.refuse_uploads(true);
  draft = call("wechat-official:create-draft",
               Json{{"content", "正文"}, {"cover", data_url("image/png", png_bytes(8, 8))}});
  EXPECT_EQ(draft["remote"], false);

  // A binding kept without its secret asks WeChat nothing.
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                for (auto& binding : store_list<WechatOfficialBindingRecord>(store)) binding.secret.reset();
                return 0;
              }).ok());
  const size_t asked = wechat.requests().size();
  draft = call("wechat-official:create-draft", Json{{"content", "正文"}, {"thumbMediaId", "thumb-x"}});
  EXPECT_EQ(draft["remote"], false);
  EXPECT_EQ(wechat.requests().size(), asked);
}

TEST_F(WechatOfficial, ALocalCoverOutsideTheAllowedFoldersIsNotUploaded) {
  bind("wx1234567890", "secret-one-7f3a9c");
  const std::filesystem::path outside = env.root() / "elsewhere" / "cover.png";
  write_png(outside, 8, 8);
  Json draft = call("wechat-official:create-draft", Json{{"content", "正文"}, {"cover", outside.string()}});
  EXPECT_EQ(draft["remote"], false);
  EXPECT_TRUE(wechat.uploads().empty());

  auto workspace = workspace_root(*state);
  ASSERT_TRUE(workspace.ok());
  const std::filesystem::path inside = *workspace / "cover.png";
  write_png(inside, 8, 8);
  draft = call("wechat-official:create-draft", Json{{"content", "正文"}, {"cover", inside.string()}});
  EXPECT_EQ(draft["remote"], true);
  EXPECT_EQ(wechat.uploads().size(), 1u);
}

}  // namespace
}  // namespace zarvo::testing
