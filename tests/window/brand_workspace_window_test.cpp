// The 品牌 view in the real window under Xvfb: a refused brand save shows
// its text, the brand is named, a product with a picture and a SKU is saved
// and shown, and a product without a name is refused with its form kept.
#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(BrandWorkspaceWindow, SavesTheBrandAndAProductWithItsSku) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=brand-workspace");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const Json& result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the brand view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["statusBefore"], "brand_uninitialized") << line;
  EXPECT_EQ(result["brandRefusal"], "保存失败：品牌名称不能为空") << line;
  EXPECT_EQ(result["brandNotice"], "品牌已保存") << line;
  EXPECT_EQ(result["statusAfter"], "brand_ready") << line;
  EXPECT_EQ(result["productNotice"], "商品已保存") << line;
  EXPECT_EQ(result["productListed"], Json::array({"保温杯"})) << line;
  EXPECT_EQ(result["skuShown"], "红色大号（红色 / 大号） · CNY ¥99.00") << line;
  EXPECT_EQ(result["thumbLoaded"], true) << line;
  EXPECT_EQ(result["thumbUrl"], true) << line;
  EXPECT_EQ(result["productRefusal"], "保存失败：商品名称不能为空") << line;
  EXPECT_EQ(result["kept"], "没有名字的商品") << line;
}

}  // namespace
}  // namespace zarvo
