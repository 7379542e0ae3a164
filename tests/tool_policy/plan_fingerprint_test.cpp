// The tool plan fingerprint: SipHash proven on the reference vectors, the
// byte stream the plan is hashed as, and a value that moves with every input.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "helpers/siphash13.h"
#include "tools/families/plan_fingerprint.h"
#include "tools/families/session_tool_policy.h"

namespace zarvo {
namespace {

// SipHash-2-4 with key 00 01 .. 0f over the messages 00 01 .. (n-1), from the
// reference implementation's test vectors.
TEST(SipHash, ReferenceVectorsOfSipHash24) {
  struct Vector {
    size_t length;
    uint64_t value;
  };
  const Vector vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL},  {7, 0xab0200f58b01d137ULL},
      {8, 0x93f5f5799a932462ULL}, {15, 0xa129ca6149be45e5ULL}, {63, 0x958a324ceb064572ULL},
  };
  const uint64_t k0 = 0x0706050403020100ULL;
  const uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  for (const Vector& v : vectors) {
    std::string message;
    for (size_t i = 0; i < v.length; ++i) message.push_back(static_cast<char>(i));
    SipHash whole(2, 4, k0, k1);
    whole.write(message);
    EXPECT_EQ(whole.finish(), v.value) << v.length;
    // Fed in pieces that straddle the 8-byte words, the value is the same.
    SipHash pieces(2, 4, k0, k1);
    for (size_t at = 0; at < message.size(); at += 3) pieces.write(std::string_view(message).substr(at, 3));
    EXPECT_EQ(pieces.finish(), v.value) << v.length;
  }
}

TEST(SipHash, ZeroKeySipHash13OfNothing) {
  SipHash13 hash;
  EXPECT_EQ(hash.finish(), 0xd1fba762150c532cULL);
  EXPECT_EQ(hash.finish_hex(), "d1fba762150c532c");
}

std::string text(std::string_view value) { return std::string(value) + '\xFF'; }

std::string u64_le(uint64_t value) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

TEST(PlanFingerprint, HashesTheDocumentedByteStream) {
  const Json metadata = {{"taskIntent", "Image"},
                         {"allowedTools", {"Read", "shell"}},
                         {"other", 1},
                         {"deferredDiscovery", false}};
  PlanFingerprintInputs inputs;
  inputs.runtime_mode = "team";
  inputs.session_id = "s1";
  inputs.task_intent = " Image";
  inputs.metadata = &metadata;
  inputs.internal_tools = {"shell", "resource"};
  inputs.active_skills = {"writer"};
  inputs.direct_action_names = {"web.fetch", "memory.list"};
  inputs.deferred_namespaces = {"mcp"};
  inputs.mcp_inventory_fingerprint = "inv";
  inputs.direct_mcp_tool_names = {"mcp__a__x"};
  inputs.deferred_mcp_tool_names = {};

  std::string stream = text("team") + text("s1") + text(" Image") +
                       text("allowedTools=[\"Read\",\"shell\"];deferredDiscovery=false;taskIntent=\"Image\"") +
                       u64_le(2) + text("shell") + text("resource") + u64_le(1) + text("writer") + text("web.fetch") +
                       text("memory.list") + u64_le(1) + text("mcp") + text("inv") + u64_le(1) + text("mcp__a__x") +
                       u64_le(0);
  SipHash13 hash;
  hash.write(stream);
  EXPECT_EQ(plan_fingerprint(inputs), hash.finish_hex());

  // Absent values hash as empty texts.
  PlanFingerprintInputs bare;
  bare.runtime_mode = "wander";
  SipHash13 empty;
  empty.write(text("wander") + text("") + text("") + text("") + u64_le(0) + u64_le(0) + u64_le(0) + text("") +
              u64_le(0) + u64_le(0));
  EXPECT_EQ(plan_fingerprint(bare), empty.finish_hex());
}

TEST(PlanFingerprint, PolicyObjectPairsInKeyOrder) {
  const Json metadata = {{"writeTarget", "manuscripts://current"},
                         {"allowedAppCliActions", Json::array()},
                         {"maxDirectActions", 3},
                         {"runtimeMode", nullptr},
                         {"artifactType", {{"b", 1}, {"a", 2}}}};
  EXPECT_EQ(policy_object_pairs(&metadata),
            (std::vector<std::string>{"allowedAppCliActions=[]", "artifactType={\"a\":2,\"b\":1}", "runtimeMode=null",
                                      "writeTarget=\"manuscripts://current\""}));
  const Json not_object = Json::array();
  EXPECT_TRUE(policy_object_pairs(&not_object).empty());
  EXPECT_TRUE(policy_object_pairs(nullptr).empty());
}

SessionToolPolicyRequest base_request() {
  SessionToolPolicyRequest request;
  request.runtime_mode = "chat";
  request.session_id = "s1";
  request.session_metadata = Json::object();
  McpToolListing listing;
  listing.fingerprint = "fp";
  McpToolDescriptor tool;
  tool.server_id = "a";
  tool.server_name = "A";
  tool.raw_tool_name = "x";
  tool.callable_name = "mcp__a__x";
  listing.tools.push_back(tool);
  request.mcp_listing = listing;
  return request;
}

TEST(PlanFingerprint, StableForEqualInputsAndMovedByEachInput) {
  const std::string base = build_session_tool_policy(base_request()).fingerprint;
  EXPECT_EQ(base.size(), 16u);
  EXPECT_EQ(build_session_tool_policy(base_request()).fingerprint, base);

  struct Change {
    const char* label;
    std::function<void(SessionToolPolicyRequest&)> apply;
  };
  const Change changes[] = {
      {"mode", [](auto& r) { r.runtime_mode = "knowledge"; }},
      {"session", [](auto& r) { r.session_id = "s2"; }},
      {"no session", [](auto& r) { r.session_id.reset(); }},
      {"task intent", [](auto& r) { r.task_intent = "notes"; }},
      {"policy key", [](auto& r) { (*r.session_metadata)["requiredSkill"] = "x"; }},
      {"families",
       [](auto& r) {
         r.internal_tools = std::vector<std::string>{"resource", "workflow"};
       }},
      {"active skill", [](auto& r) { r.active_skills.push_back("writer"); }},
      {"direct actions", [](auto& r) { (*r.session_metadata)["maxDirectActions"] = 60; }},
      {"explicit actions", [](auto& r) { (*r.session_metadata)["allowedAppCliActions"] = {"memory.add"}; }},
      {"listing fingerprint", [](auto& r) { r.mcp_listing->fingerprint = "fp2"; }},
      {"one more MCP tool",
       [](auto& r) {
         McpToolDescriptor more = r.mcp_listing->tools.front();
         more.callable_name = "mcp__a__y";
         r.mcp_listing->tools.push_back(more);
       }},
  };
  for (const Change& change : changes) {
    SessionToolPolicyRequest request = base_request();
    change.apply(request);
    EXPECT_NE(build_session_tool_policy(request).fingerprint, base) << change.label;
  }
  // A metadata key outside the plan's keys leaves the digest alone.
  SessionToolPolicyRequest other = base_request();
  (*other.session_metadata)["unrelated"] = true;
  EXPECT_EQ(build_session_tool_policy(other).fingerprint, base);
}

}  // namespace
}  // namespace zarvo
