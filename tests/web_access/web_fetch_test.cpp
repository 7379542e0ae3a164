// The web fetch against real HTTP servers on 127.0.0.1, reached only through
// the options' test switch: pages, statuses, the body limit, redirect
// chains and their refusals, names pinned to checked addresses, proxies in
// the environment, a stalled server, and the refusals without the switch.
// Every test that could be refused a private address also fails any socket
// opened to an address that is not loopback, so a fault here can never send
// a packet off this machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include "http_utils/local_server.h"
#include "support/refusing_port.h"
#include "support/temp_env.h"
#include "tools/web_access/web_download.h"
#include "tools/web_access/web_exchange.h"
#include "tools/web_access/web_fetch.h"
#include "tools/web_access/web_links.h"

namespace zarvo {
namespace {

// The switch as tests set it: loopback allowed, names from a fixed table,
// and every socket checked to be a loopback one.
WebFetchOptions test_options(std::map<std::string, std::string> names = {}) {
  WebFetchOptions options;
  options.allow_loopback = true;
  options.resolve = [names](const std::string& host, uint16_t) -> Result<std::vector<IpAddress>> {
    auto it = names.find(host);
    if (it == names.end()) return make_error("unknown test host " + host);
    return std::vector<IpAddress>{*parse_ip_address(it->second)};
  };
  options.on_connect = [](const IpAddress& address) {
    if (!is_loopback_ip(address)) ADD_FAILURE() << "socket opened to " << ip_address_text(address);
  };
  return options;
}

std::string error_of(const Result<Json>& r) { return r.ok() ? "ok: " + r->dump() : r.error(); }

class WebFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><head><title>A &amp; B</title></head><body><script>x()</script>"
          "<p>Hello <b>world</b></p><a href=\"/about\">About us</a>"
          "<a href='mailto:a@b.c'>mail</a><a href=\"javascript:void(0)\">js</a>"
          "<a href=\"http://10.0.0.1/\">inside</a><a href=\"https://example.com/x\">" +
              std::string(200, 'L') + "</a></body></html>",
          "text/html; charset=utf-8");
    });
    server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
      std::string body(kWebFetchMaxBodyBytes - 10, ' ');
      body += "HEAD_WORD " + std::string(1024 * 1024, ' ') + "TAIL";
      res.set_content(body, "text/plain");
    });
    server.server().Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++hops;
      const int n = std::stoi(req.matches[1]);
      res.set_redirect("/hop/" + std::to_string(n + 1), 302);
    });
    server.server().Get("/to", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("target"), 302);
    });
    server.server().Get("/host", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("host " + req.get_header_value("Host") + " agent " + req.get_header_value("User-Agent"),
                      "text/plain");
    });
  }

  std::string url(const std::string& path) { return server.url(path); }
  std::string named_url(const std::string& host, const std::string& path) {
    return "http://" + host + ":" + url("").substr(url("").rfind(':') + 1) + path;
  }

  LocalServer server;
  std::atomic<int> hops{0};
};

TEST_F(WebFetch, AnswersAPageWithTitleTextAndPublicLinks) {
  auto r = run_web_fetch({{"url", named_url("site.test", "/page")}, {"includeLinks", true}},
                         test_options({{"site.test", "127.0.0.1"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["status"], 200);
  EXPECT_EQ((*r)["title"], "A & B");
  EXPECT_EQ((*r)["contentType"], "text/html; charset=utf-8");
  EXPECT_EQ((*r)["maxChars"], 12000);
  EXPECT_EQ((*r)["truncated"], false);
  EXPECT_EQ((*r)["finalUrl"], named_url("site.test", "/page"));
  const std::string text = (*r)["text"];
  EXPECT_NE(text.find("Hello world"), std::string::npos) << text;
  EXPECT_EQ(text.find("x()"), std::string::npos) << text;
  const Json& links = (*r)["links"];
  ASSERT_EQ(links.size(), 2u) << links.dump();
  EXPECT_EQ(links[0], (Json{{"url", named_url("site.test", "/about")}, {"text", "About us"}}));
  EXPECT_EQ(links[1]["url"], "https://example.com/x");
  EXPECT_EQ(links[1]["text"], std::string(160, 'L') + "\n\n[truncated]");

  auto without_links =
      run_web_fetch({{"url", named_url("site.test", "/page")}, {"includeLinks", "yes"}, {"include_links", true}},
                    test_options({{"site.test", "127.0.0.1"}}));
  ASSERT_TRUE(without_links.ok()) << without_links.error();
  EXPECT_TRUE((*without_links)["links"].empty());
}

TEST_F(WebFetch, ErrorStatusesAreAnswered) {
  auto r = spawn_web_fetch_worker({{"path", url("/missing")}}, test_options());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["status"], 404);
  EXPECT_EQ((*r)["text"], "not here");
  EXPECT_EQ((*r)["title"], nullptr);
  EXPECT_EQ((*r)["url"], url("/missing"));
}

TEST_F(WebFetch, ALongBodyIsCutNotFailed) {
  auto r = run_web_fetch({{"url", url("/big")}}, test_options());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["text"], "HEAD_WORD");  // nothing after the first 2 MiB was kept
  EXPECT_EQ((*r)["truncated"], true);
}

TEST_F(WebFetch, CharacterLimitsAndTheirKeys) {
  const struct {
    Json extra;
    int max_chars;
  } cases[] = {
      {{{"maxChars", 10}}, 1000},
      {{{"maxChars", 100000}}, 40000},
      {{{"maxChars", "500"}, {"max_chars", 2000}}, 12000},
      {{{"max_chars", 2000}}, 2000},
      {{{"maxChars", -3}}, 12000},
  };
  for (const auto& c : cases) {
    Json payload = c.extra;
    payload["url"] = url("/missing");
    auto r = run_web_fetch(payload, test_options());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["maxChars"], c.max_chars) << payload.dump();
  }
}

TEST_F(WebFetch, RedirectChainsStopAtTheFifthUrl) {
  auto r = run_web_fetch({{"url", url("/hop/0")}}, test_options());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["status"], 302);
  EXPECT_EQ((*r)["finalUrl"], url("/hop/4"));
  EXPECT_EQ((*r)["url"], url("/hop/0"));
  EXPECT_EQ(hops.load(), 5);
}

TEST_F(WebFetch, RedirectsAreCheckedLikeTheFirstUrl) {
  const auto options = test_options({{"internal.test", "10.0.0.1"}, {"meta.test", "169.254.169.254"}});
  const struct {
    std::string target;
    std::string error;
  } cases[] = {
      {"http://169.254.169.254/latest/meta-data/",
       "failed to fetch url: private or local network urls are not available to agents"},
      {"http://localhost/", "failed to fetch url: local network urls are not available to agents"},
      {"http://internal.test/", "failed to fetch url: private or local network urls are not available to agents"},
      {"http://meta.test:8080/", "failed to fetch url: private or local network urls are not available to agents"},
      {"http://[::ffff:a00:1]/", "failed to fetch url: private or local network urls are not available to agents"},
      {"ftp://example.com/", "failed to fetch url: unsupported url scheme: ftp"},
  };
  for (const auto& c : cases) {
    auto r = run_web_fetch({{"url", url("/to?target=" + c.target)}}, options);
    EXPECT_EQ(error_of(r), c.error) << c.target;
  }
}

TEST_F(WebFetch, ANameIsFetchedFromItsCheckedAddressOnly) {
  std::mutex mutex;
  std::vector<std::string> connects;
  auto options = test_options({{"nowhere.test", "127.0.0.1"}});
  options.on_connect = [&](const IpAddress& address) {
    std::lock_guard lock(mutex);
    connects.push_back(ip_address_text(address));
  };
  const std::string target = named_url("nowhere.test", "/host");
  auto r = run_web_fetch({{"url", target}}, options);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["text"], "host " + target.substr(7, target.size() - 12) + " agent Zarvo-Agent/1.0");
  EXPECT_EQ(connects, std::vector<std::string>{"127.0.0.1"});

  // The socket gate is the last word: an exchange whose checked addresses
  // do not include the one libcurl would connect to opens no socket there.
  std::atomic<int> requests{0};
  server.server().Get("/counted", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("x", "text/plain");
  });
  auto counted = WebUrl::parse(url("/counted"));
  ASSERT_TRUE(counted.ok());
  auto gated = run_pinned_exchange(*counted, {*parse_ip_address("127.0.0.2")},
                                   std::chrono::steady_clock::now() + std::chrono::seconds(5), test_options());
  ASSERT_FALSE(gated.ok());
  EXPECT_TRUE(gated.error().starts_with("failed to fetch url: ")) << gated.error();
  EXPECT_EQ(requests.load(), 0);
}

TEST_F(WebFetch, EnvironmentProxiesAreNotUsed) {
  const testing::RefusingLoopbackPort refusing;
  const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port());
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    ::setenv(name, closed.c_str(), 1);
  auto r = run_web_fetch({{"url", url("/missing")}}, test_options());
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) ::unsetenv(name);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["status"], 404);
}

// An IPv6 address in brackets is fetched from that address, never handed to
// the resolver as a name.
TEST(WebFetchIpv6, ABracketedAddressIsFetchedFromItself) {
  LocalServer server("::1");
  server.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><head><title>six</title></head><body>over v6</body></html>", "text/html");
  });
  std::vector<std::string> connects;
  auto options = test_options();
  options.on_connect = [&](const IpAddress& address) { connects.push_back(ip_address_text(address)); };
  const std::string target = server.url("/page");
  ASSERT_TRUE(target.starts_with("http://[::1]:")) << target;
  auto r = run_web_fetch({{"url", target}}, options);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["title"], "six");
  EXPECT_EQ((*r)["finalUrl"], target);
  EXPECT_EQ(connects, std::vector<std::string>{"::1"});
}

// A resumed download keeps the file's bytes only where the answer continues
// them: a 206 from where the file ends is appended; another 2xx answer that
// ignores the Range replaces the file; a range starting elsewhere empties it for a try
// from the start; a body that breaks off keeps what came and answers false.
TEST(WebDownloadResumed, KeepsOnlyWhatTheAnswerContinues) {
  const std::string whole = "0123456789abcdefghij";
  LocalServer server;
  // The server answers a Range itself on "/honest"; the others are sent in
  // chunks, which it leaves as they are.
  server.server().Get(R"(/(\w+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string kind = req.matches[1];
    const bool ranged = !req.get_header_value("Range").empty();
    if (kind == "honest") {
      res.set_content(whole, "video/mp4");
      return;
    }
    std::string body = whole;
    // A 2xx answer that is no 206 (the server would turn a 200 into one).
    if (kind == "plain") res.status = 203;
    if (kind == "skewed" && ranged) {
      res.status = 206;
      res.set_header("Content-Range", "bytes 3-19/20");
      body = whole.substr(3);
    }
    const bool cut = kind == "cut";
    res.set_chunked_content_provider("video/mp4", [body, cut](size_t offset, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write(body.data(), cut ? 8 : body.size());
      if (cut) return false;  // the connection breaks off
      sink.done();
      return true;
    });
  });
  testing::TempEnv env;
  const std::filesystem::path partial = env.root() / "clip.mp4.tmp";
  struct Case {
    const char* path;
    std::string kept;
    bool whole;
    std::string after;
  };
  const Case cases[] = {
      {"/honest", "01234", true, whole},
      {"/plain", "01234", true, whole},
      {"/skewed", "01234", false, ""},
      {"/cut", "", false, "01234567"},
  };
  for (const Case& c : cases) {
    testing::write_file(partial, c.kept);
    auto done =
        download_web_request({server.url(c.path), partial, 1 << 20, std::chrono::seconds(10), true}, test_options());
    ASSERT_TRUE(done.ok()) << c.path << ": " << done.error();
    EXPECT_EQ(*done, c.whole) << c.path;
    EXPECT_EQ(testing::read_file(partial), c.after) << c.path;
  }
  // Past the limit nothing is kept.
  testing::write_file(partial, "01234");
  auto big = download_web_request({server.url("/plain"), partial, 10, std::chrono::seconds(10), true}, test_options());
  EXPECT_FALSE(big.ok());
  EXPECT_FALSE(std::filesystem::exists(partial));
}

// A link found where a download's file should be is never written through
// nor removed, in either form: the file it leads to stays as it was.
TEST(WebDownloadTarget, ALinkAtTheTargetIsRefused) {
  LocalServer server;
  server.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("downloaded bytes", "application/octet-stream");
  });
  testing::TempEnv env;
  const std::filesystem::path person = env.root() / "person.txt";
  testing::write_file(person, "the person's own file");
  const std::filesystem::path target = env.root() / "download.part";
  std::filesystem::create_symlink(person, target);
  for (bool resume : {false, true}) {
    auto done =
        download_web_request({server.url("/file"), target, 1 << 20, std::chrono::seconds(10), resume}, test_options());
    EXPECT_FALSE(done.ok()) << resume;
    EXPECT_EQ(testing::read_file(person), "the person's own file") << resume;
    EXPECT_TRUE(std::filesystem::is_symlink(target)) << resume;
  }
}

TEST(WebFetchDeadline, AStalledServerFailsWithinTheDeadline) {
  // Accepted by the kernel's backlog, never answered.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  auto options = test_options();
  options.deadline = std::chrono::milliseconds(300);
  auto r = run_web_fetch({{"url", "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"}}, options);
  ::close(listener);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().starts_with("failed to fetch url: ")) << r.error();
}

TEST(WebFetchRefusals, PayloadAndAddressRefusalsWithoutTheSwitch) {
  WebFetchOptions guarded;
  guarded.on_connect = [](const IpAddress& address) {
    ADD_FAILURE() << "socket opened to " << ip_address_text(address);
  };
  guarded.resolve = [](const std::string& host, uint16_t) -> Result<std::vector<IpAddress>> {
    // One public and one private answer: a single private one refuses the name.
    if (host == "mixed.test")
      return std::vector<IpAddress>{*parse_ip_address("93.184.216.34"), *parse_ip_address("192.168.1.1")};
    if (host == "linklocal.test") return std::vector<IpAddress>{*parse_ip_address("fe80::1")};
    return make_error("unknown test host " + host);
  };
  const std::string priv = "private or local network urls are not available to agents";
  const struct {
    Json payload;
    std::string error;
  } cases[] = {
      {Json::object(), "web.fetch requires payload.url"},
      {Json::array(), "web.fetch requires payload.url"},
      {{{"url", "   "}}, "web.fetch requires payload.url"},
      {{{"url", "ftp://example.com/"}}, "unsupported url scheme: ftp"},
      {{{"url", "file:///etc/passwd"}}, "unsupported url scheme: file"},
      {{{"url", "http://localhost:1/"}}, "local network urls are not available to agents"},
      {{{"url", "http://127.0.0.1:1/"}}, priv},
      {{{"url", "http://2130706433:1/"}}, priv},
      {{{"url", "http://127.1:1/"}}, priv},
      {{{"url", "http://[::1]:1/"}}, priv},
      {{{"url", "http://[fd00::5]/"}}, priv},
      {{{"url", "http://[::ffff:10.0.0.1]/"}}, priv},
      {{{"url", "http://unknown.test/"}}, "failed to resolve url host: unknown test host unknown.test"},
      {{{"url", "http://mixed.test/"}}, priv},
      {{{"url", "https://linklocal.test/"}}, priv},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(run_web_fetch(c.payload, guarded)), c.error) << c.payload.dump();
  auto invalid = run_web_fetch({{"url", "not a url"}}, guarded);
  ASSERT_FALSE(invalid.ok());
  EXPECT_TRUE(invalid.error().starts_with("invalid url: ")) << invalid.error();
}

TEST(WebFetchLinks, ResolvesAgainstTheBaseAndSkipsRefusedOnes) {
  auto base = WebUrl::parse("https://example.com/dir/page.html");
  ASSERT_TRUE(base.ok());
  std::string html;
  for (int i = 0; i < 85; ++i) html += "<a href=\"/n" + std::to_string(i) + "\">n</a>";
  Json links = extract_html_links(html, *base);
  EXPECT_EQ(links.size(), 80u);  // at most 80 anchors are looked at
  EXPECT_EQ(links[0]["url"], "https://example.com/n0");
  Json relative = extract_html_links("<A HREF='sub?q=1'>\n <i>Sub</i>\n</A><a href=\"http://localhost/\">x</a>", *base);
  EXPECT_EQ(relative, Json::array({Json{{"url", "https://example.com/dir/sub?q=1"}, {"text", "Sub"}}}));
  Json without_base = extract_html_links("<a href=\"rel\">r</a><a href=\"https://example.org\">o</a>", std::nullopt);
  EXPECT_EQ(without_base, Json::array({Json{{"url", "https://example.org/"}, {"text", "o"}}}));
}

}  // namespace
}  // namespace zarvo
