// The web fetch's address table (every refused range, and public addresses
// next to them) and its URL checks before any name is resolved.
#include <gtest/gtest.h>

#include "tools/web_access/web_address_rules.h"

namespace zarvo {
namespace {

TEST(WebAddressRules, EveryRefusedRangeAndItsPublicNeighbours) {
  const struct {
    const char* address;
    bool refused;
  } cases[] = {
      {"0.0.0.0", true},
      {"0.255.255.255", true},
      {"10.1.2.3", true},
      {"100.64.0.1", true},
      {"100.127.255.255", true},
      {"100.63.255.255", false},
      {"100.128.0.0", false},
      {"127.0.0.1", true},
      {"127.255.255.254", true},
      {"169.254.169.254", true},
      {"169.255.0.1", false},
      {"172.16.0.1", true},
      {"172.31.0.1", true},
      {"172.32.0.1", false},
      {"192.0.0.8", true},
      {"192.0.2.1", true},
      {"192.0.3.1", false},
      {"192.168.1.1", true},
      {"198.18.0.1", true},
      {"198.19.255.255", true},
      {"198.20.0.1", false},
      {"198.51.100.7", true},
      {"203.0.113.9", true},
      {"224.0.0.1", true},
      {"239.255.255.250", true},
      {"240.0.0.1", true},
      {"255.255.255.255", true},
      {"8.8.8.8", false},
      {"1.1.1.1", false},
      {"223.255.255.255", false},
      {"::", true},
      {"::1", true},
      {"fc00::1", true},
      {"fdff:ffff::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", true},
      {"feff::1", true},
      {"ff02::1", true},
      {"2001:db8::1", true},
      {"2001:db9::1", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:169.254.169.254", true},
      {"::ffff:8.8.8.8", false},
      {"64:ff9b::a00:1", true},
      {"64:ff9b::808:808", false},
      {"2002:7f00:1::", true},
      {"2002:a9fe:a9fe::1", true},
      {"2002:808:808::1", false},
      {"2606:4700::1111", false},
      {"::2", false},
  };
  for (const auto& c : cases) {
    auto address = parse_ip_address(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(is_private_or_local_ip(*address), c.refused) << c.address;
  }
  EXPECT_FALSE(parse_ip_address("[::1]"));
  EXPECT_FALSE(parse_ip_address("127.1"));
  EXPECT_FALSE(parse_ip_address("example.com"));
  // A URL's host writes an IPv6 address in brackets.
  EXPECT_EQ(literal_host_address("[::1]"), parse_ip_address("::1"));
  EXPECT_EQ(literal_host_address("[2606:4700::1111]"), parse_ip_address("2606:4700::1111"));
  EXPECT_EQ(literal_host_address("10.0.0.1"), parse_ip_address("10.0.0.1"));
  EXPECT_FALSE(literal_host_address("[10.0.0.1]"));
  EXPECT_FALSE(literal_host_address("[example.com]"));
  EXPECT_FALSE(literal_host_address("example.com"));
}

std::string check(const std::string& text, bool allow_loopback = false) {
  auto url = WebUrl::parse(text);
  if (!url.ok()) return "parse: " + url.error();
  auto status = validate_public_web_url(*url, allow_loopback);
  return status.ok() ? "ok" : status.error();
}

TEST(WebAddressRules, UrlChecksBeforeResolution) {
  const std::string local = "local network urls are not available to agents";
  const std::string priv = "private or local network urls are not available to agents";
  const struct {
    std::string url;
    std::string expected;
  } cases[] = {
      {"ftp://example.com/file", "unsupported url scheme: ftp"},
      {"file:///etc/passwd", "unsupported url scheme: file"},
      {"gopher://example.com/", "unsupported url scheme: gopher"},
      {"http://localhost/", local},
      {"http://LOCALHOST./", local},
      {"http://localhost.localdomain/", local},
      {"http://printer.localhost/", local},
      {"http://nas.local/", local},
      {"http://127.0.0.1/", priv},
      {"http://10.1.2.3/", priv},
      {"http://172.31.0.1/", priv},
      {"http://192.168.1.1/", priv},
      {"http://169.254.1.1/", priv},
      {"http://0.0.0.0/", priv},
      {"http://100.64.0.1/", priv},
      {"http://224.0.0.1/", priv},
      {"http://172.32.0.1/", "ok"},
      {"https://example.com/page", "ok"},
      // An IPv6 address in its brackets is judged like any other address.
      {"http://[::1]/", priv},
      {"http://[::1]:8080/x", priv},
      {"http://[fc00::1]/", priv},
      {"http://[fe80::1]/", priv},
      {"http://[fe80::1%25eth0]/", priv},
      {"http://[::ffff:127.0.0.1]/", priv},
      {"http://[::ffff:169.254.169.254]/", priv},
      {"http://[2002:7f00:1::]/", priv},
      {"http://[2606:4700::1111]/", "ok"},
      {"https://[2001:db9::1]:8443/", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.url), c.expected) << c.url;
  // The test switch lets loopback through and nothing else.
  EXPECT_EQ(check("http://127.0.0.1:8080/", true), "ok");
  EXPECT_EQ(check("http://[::1]:8080/", true), "ok");
  EXPECT_EQ(check("http://[fc00::1]/", true), priv);
  EXPECT_EQ(check("http://10.0.0.1/", true), priv);
  EXPECT_EQ(check("http://localhost/", true), local);
}

}  // namespace
}  // namespace zarvo
