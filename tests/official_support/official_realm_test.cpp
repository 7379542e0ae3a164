// Realm words, the realm in force, the API root's suffix rule, the realm
// choices and the addresses a credential may go to.
#include "official_support/official_realm.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(OfficialRealm, WordsAreTrimmedAndLowerCasedBeforeTheyAreCompared) {
  struct Case {
    const char* text;
    const char* realm;
  } cases[] = {
      {"cn", "cn"},
      {" GLOBAL ", "global"},
      {"Zh-CN", "cn"},
      {"中国大陆", "cn"},
      {"大陆", "cn"},
      {"China", "cn"},
      {"MAINLAND", "cn"},
      {"intl", "global"},
      {"non-cn", "global"},
      {"Overseas", "global"},
      {"海外", "global"},
      {"国际", "global"},
      {"International", "global"},
      {"", ""},
      {"   ", ""},
      {"hk", ""},
      {"cn-mainland", ""},
      {"c n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_official_realm(c.text), c.realm) << c.text;
}

TEST(OfficialRealm, TheSettingWinsThenTheOverseasDomainThenTheMainland) {
  struct Case {
    Json settings;
    const char* realm;
  } cases[] = {
      {Json::object(), "cn"},
      {{{"zarvo_official_realm", "global"}}, "global"},
      {{{"zarvo_official_realm", " 海外 "}, {"zarvo_official_base_url", "https://api.zarvo.cn"}}, "global"},
      {{{"zarvo_official_realm", "cn"}, {"zarvo_official_base_url", "https://api.zarvo.com"}}, "cn"},
      // An unrecognised word is ignored, not taken as the mainland.
      {{{"zarvo_official_realm", "hk"}}, "cn"},
      {{{"zarvo_official_realm", "hk"}, {"zarvo_official_base_url", "https://API.ZARVO.COM/zarvo/v1"}}, "global"},
      {{{"zarvo_official_realm", 7}, {"zarvo_official_base_url", "https://api.zarvo.com"}}, "global"},
      {{{"zarvo_official_base_url", "https://api.example.org"}}, "cn"},
      {{{"zarvo_official_base_url", "   "}}, "cn"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_official_realm(c.settings), c.realm) << c.settings.dump();
}

TEST(OfficialRealm, TheBaseUrlLosesOneKnownSuffixItsQueryAndFragmentAndGainsTheApiPath) {
  struct Case {
    Json base;
    const char* root;
  } cases[] = {
      {"https://api.example.com/zarvo/v1", "https://api.example.com/zarvo/v1"},
      {"https://api.example.com/zarvo/v1/", "https://api.example.com/zarvo/v1"},
      {"https://api.example.com", "https://api.example.com/zarvo/v1"},
      {"  https://api.example.com/  ", "https://api.example.com/zarvo/v1"},
      {"https://api.example.com/api/v1", "https://api.example.com/zarvo/v1"},
      {"https://api.example.com/V1", "https://api.example.com/zarvo/v1"},
      {"https://api.example.com/QUENDA", "https://api.example.com/zarvo/v1"},
      {"https://api.example.com/quenda/v1", "https://api.example.com/zarvo/v1"},
      {"https://api.example.com/zarvo", "https://api.example.com/zarvo/v1"},
      // Only the first matching suffix is cut.
      {"https://api.example.com/api/zarvo/v1", "https://api.example.com/api/zarvo/v1"},
      {"https://api.example.com/gateway", "https://api.example.com/gateway/zarvo/v1"},
      {"https://api.example.com/v1?token=abc#frag", "https://api.example.com/zarvo/v1"},
      {"https://api.example.com:443/v1", "https://api.example.com/zarvo/v1"},
      {"HTTPS://API.Example.COM/Gateway/V1", "https://api.example.com/Gateway/zarvo/v1"},
      {"http://127.0.0.1:8080/zarvo/v1", "http://127.0.0.1:8080/zarvo/v1"},
      // Not a URL: the text keeps its form, minus a suffix and slashes.
      {"api.example.com/API/V1/", "api.example.com/zarvo/v1"},
      {"api.example.com", "api.example.com/zarvo/v1"},
      // Only slashes: the mainland service, whatever the realm.
      {"///", "https://api.zarvo.cn/zarvo/v1"},
  };
  for (const auto& c : cases) {
    Json settings = {{"zarvo_official_base_url", c.base}, {"zarvo_official_realm", "global"}};
    EXPECT_EQ(resolve_official_base_url(settings), c.root) << c.base.dump();
  }
  EXPECT_EQ(resolve_official_base_url(Json::object()), "https://api.zarvo.cn/zarvo/v1");
  EXPECT_EQ(resolve_official_base_url({{"zarvo_official_realm", "global"}}), "https://api.zarvo.com/zarvo/v1");
  EXPECT_EQ(official_api_root_for("  https://x.example//  "), "https://x.example/zarvo/v1");
  EXPECT_EQ(official_api_root_for(""), "/zarvo/v1");
}

TEST(OfficialRealm, AnUnsafeAddressIsKeptButRefusedAsARootForCredentials) {
  struct Case {
    const char* base;
    bool safe;
  } cases[] = {
      {"https://api.example.com", true},
      {"HTTPS://api.example.com/v1", true},
      {"http://127.0.0.1", true},
      {"http://127.0.0.1:4567/zarvo/v1", true},
      {"http://192.168.1.20:8080", false},
      {"http://10.0.0.5", false},
      {"http://localhost:8080", false},
      {"http://api.example.com", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://127.0.0.1@evil.example", false},
      {"ftp://127.0.0.1", false},
      {"api.example.com", false},
  };
  for (const auto& c : cases) {
    Json settings = {{"zarvo_official_base_url", c.base}};
    auto root = official_api_root(settings);
    EXPECT_EQ(root.ok(), c.safe) << c.base;
    if (!root.ok()) {
      EXPECT_EQ(root.error(), kOfficialUnsafeRootText) << c.base;
    }
    // The address itself is never swapped for another host.
    EXPECT_EQ(url_origin(resolve_official_base_url(settings)), url_origin(c.base)) << c.base;
  }
  EXPECT_TRUE(official_api_root(Json::object()).ok());
}

// Addresses already in the form the URL parser writes back, and near ones
// that are not: each resolves to its root, and is a root for credentials or
// not, exactly as the parser reads it.
TEST(OfficialRealm, PlainAndUnusualAddressesResolveAsTheParserReadsThem) {
  struct Case {
    const char* base;
    const char* root;
    bool safe;
  } cases[] = {
      {"http://127.0.0.1:9", "http://127.0.0.1:9/zarvo/v1", true},
      {"http://127.0.0.1:4567/zarvo/v1/", "http://127.0.0.1:4567/zarvo/v1", true},
      {"https://api.zarvo.cn/zarvo/v1", "https://api.zarvo.cn/zarvo/v1", true},
      {"https://api.example.com/base/path/v1", "https://api.example.com/base/path/zarvo/v1", true},
      {"https://api.example.com:8443/x_y~z-1/", "https://api.example.com:8443/x_y~z-1/zarvo/v1", true},
      {"https://xn--fiqs8s.example/quenda", "https://xn--fiqs8s.example/zarvo/v1", true},
      {"http://localhost:8080", "http://localhost:8080/zarvo/v1", false},
      {"http://192.168.1.20:8080/api/v1", "http://192.168.1.20:8080/zarvo/v1", false},
      // What the parser writes otherwise: case, default ports, dot segments,
      // numbers read as an address, queries and fragments, user parts.
      {"HTTPS://API.Example.COM/V1", "https://api.example.com/zarvo/v1", true},
      {"https://api.example.com:443/zarvo", "https://api.example.com/zarvo/v1", true},
      {"http://127.0.0.1:80/a/./b/../c", "http://127.0.0.1/a/c/zarvo/v1", true},
      {"http://127.1:9", "http://127.0.0.1:9/zarvo/v1", true},
      {"http://0x7f.0.0.1:9/", "http://127.0.0.1:9/zarvo/v1", true},
      {"https://api.example.com/v1?x=1#top", "https://api.example.com/zarvo/v1", true},
      {"http://127.0.0.1@evil.example/", "http://127.0.0.1@evil.example/zarvo/v1", false},
      {"http://127.0.0.1:009", "http://127.0.0.1:9/zarvo/v1", true},
      {"ftp://127.0.0.1/v1", "ftp://127.0.0.1/zarvo/v1", false},
      {"api.example.com/v1", "api.example.com/zarvo/v1", false},
  };
  for (const auto& c : cases) {
    Json settings = {{"zarvo_official_base_url", c.base}};
    EXPECT_EQ(resolve_official_base_url(settings), c.root) << c.base;
    EXPECT_EQ(official_api_root(settings).ok(), c.safe) << c.base;
  }
  for (const char* url :
       {"http://127.0.0.1", "http://127.0.0.1:4567/zarvo/v1", "https://a.example", " https://b.example/ "})
    EXPECT_TRUE(is_safe_credential_url(url)) << url;
  for (const char* url :
       {"http://localhost", "http://127.0.0.2", "http://a.example", "ftp://127.0.0.1", "127.0.0.1", ""})
    EXPECT_FALSE(is_safe_credential_url(url)) << url;
}

TEST(OfficialRealm, OptionsListBothRealmsWithTheirOwnHostsAndOneActive) {
  Json global = official_realm_options("global");
  ASSERT_EQ(global.size(), 2u);
  EXPECT_EQ(
      global[0],
      (Json{{"id", "cn"}, {"label", "中国大陆账号"}, {"baseUrl", "https://api.zarvo.cn/zarvo/v1"}, {"active", false}}));
  EXPECT_EQ(
      global[1],
      (Json{{"id", "global"}, {"label", "海外账号"}, {"baseUrl", "https://api.zarvo.com/zarvo/v1"}, {"active", true}}));
  for (const char* current : {"", "cn", "nonsense"}) {
    Json options = official_realm_options(current);
    EXPECT_TRUE(options[0]["active"].get<bool>()) << current;
    EXPECT_FALSE(options[1]["active"].get<bool>()) << current;
  }
  EXPECT_TRUE(official_realm_options(" Overseas ")[1]["active"].get<bool>());
}

}  // namespace
}  // namespace zarvo
