// Install plans: cargo's spec kept whole, the binary download over https
// only with its bounded curl command into a ".download" file of bin, and
// the install answer's keys.
#include <gtest/gtest.h>

#include "cli_runtime/install_specs.h"
#include "cli_runtime/policy.h"

namespace zarvo {
namespace {

TEST(CliInstallPlans, CargoAndBinary) {
  CliEnvironmentRecord environment;
  environment.root_path = "/r";
  auto cargo = build_cargo_install_plan("  ripgrep --locked ", environment).value();
  EXPECT_EQ(cargo.argv, (std::vector<std::string>{"cargo", "install", "--root", "/r", "ripgrep --locked"}));
  EXPECT_EQ(cargo.summary, "Install ripgrep --locked with cargo into /r/bin");
  EXPECT_TRUE(cargo.env.empty());
  EXPECT_EQ(build_cargo_install_plan("   ", environment).error(), "spec is required for cli install");

  auto binary = build_binary_install_plan(" https://example.test/rg#sha256=ab ", environment, "rg").value();
  EXPECT_EQ(binary.argv, (std::vector<std::string>{"curl", "--proto", "=https", "--proto-redir", "=https",
                                                    "--max-filesize", "1G", "--max-time", "900", "-fsSL",
                                                    "https://example.test/rg#sha256=ab", "-o", "/r/bin/rg.download"}));
  EXPECT_EQ(binary.summary, "Download binary https://example.test/rg#sha256=ab into /r/bin");
  for (const char* spec : {"http://example.test/rg", "HTTPS://example.test/rg", "ftp://example.test/rg", ""})
    EXPECT_EQ(build_binary_install_plan(spec, environment, "rg").error(), "binary install requires an https URL")
        << spec;
  for (const char* name : {"", "..", "../evil", "a/b"})
    EXPECT_EQ(build_binary_install_plan("https://example.test/x", environment, name).error(),
              "binary install requires a plain tool name")
        << name;
  // The download itself needs network, so it waits for approval like any URL.
  CliExecuteRequest request;
  request.argv = binary.argv;
  EXPECT_TRUE(evaluate_cli_escalation_need(request, std::string("/ws"), "/r")->requested_permissions.network);
}

TEST(CliInstallPlans, ResultKeys) {
  CliInstallResult result;
  result.spec = " x ";
  Json value = cli_install_result_to_value(result);
  EXPECT_EQ(value.size(), 12u);
  EXPECT_EQ(value["spec"], "x");
  EXPECT_EQ(value["installMethod"], "manual");
  EXPECT_TRUE(value["execution"].is_null());
}

}  // namespace
}  // namespace zarvo
