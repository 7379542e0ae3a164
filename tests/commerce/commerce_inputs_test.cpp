// The brand workspace's request readers: keys, nulls, types, the positional
// form and the body texts with their positions.
#include <gtest/gtest.h>

#include "commerce/commerce_input_records.h"

namespace zarvo {
namespace {

template <class R>
std::string value_error(const char* json) {
  auto read = read_record_value<R>(Json::parse(json));
  return read.ok() ? "" : read.error();
}

TEST(CommerceInputs, PayloadReadersGiveTheReadersTexts) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {value_error<BrandMutationInput>(R"({"Name":"x"})"), "missing field `name`"},
      {value_error<BrandMutationInput>(R"({"name":null})"), "invalid type: null, expected a string"},
      {value_error<BrandMutationInput>(R"(["id","n"])"),
       "invalid length 2, expected struct BrandMutationInput with 4 elements"},
      {value_error<BrandMutationInput>(R"(["id","n",null,null,1])"),
       "invalid length 5, expected fewer elements in array"},
      {value_error<BrandMutationInput>(R"("brand")"),
       "invalid type: string \"brand\", expected struct BrandMutationInput"},
      {value_error<BrandMutationInput>(R"({"name":"n","images":"a.png"})"),
       "invalid type: string \"a.png\", expected a sequence"},
      {value_error<BrandMutationInput>(R"({"name":"n","images":["a.png"]})"),
       "invalid type: string \"a.png\", expected struct AssetMutationInput"},
      {value_error<BrandMutationInput>(R"({"name":"n","images":[[null,null,null,"u",null,null]]})"),
       "invalid length 6, expected struct AssetMutationInput with 7 elements"},
      {value_error<SkuMutationInput>(R"({"name":"s","price":99})"), "invalid type: integer `99`, expected a string"},
      {value_error<SkuMutationInput>(R"({"name":"s","price":9.5})"),
       "invalid type: floating point `9.5`, expected a string"},
      {value_error<SkuMutationInput>(R"({"name":"s","optionPath":["a",null]})"),
       "invalid type: null, expected a string"},
      {value_error<SkuMutationInput>(R"({"name":"s","optionPath":{}})"), "invalid type: map, expected a sequence"},
      {value_error<ProductDetailPageMutationInput>(R"({})"), "missing field `productId`"},
      {value_error<ProductDetailPageMutationInput>(R"({"productId":"p"})"), "missing field `platform`"},
      {value_error<ProductDetailPageMutationInput>(R"({"product_id":"p","platform":"x"})"),
       "missing field `productId`"},
      {value_error<ProductDetailPageMutationInput>(R"({"productId":12,"platform":"x"})"),
       "invalid type: integer `12`, expected a string"},
      {value_error<ProductDetailPageMutationInput>(R"([null,"p","x",null,null,null])"),
       "invalid length 6, expected struct ProductDetailPageMutationInput with 7 elements"},
      {value_error<ProductAssetGroupMutationInput>(R"({"productId":"p"})"), "missing field `contentType`"},
      // a bad value is reported before a missing key
      {value_error<ProductAssetGroupMutationInput>(R"({"productId":1})"),
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CommerceInputs, PresentAndAbsentListsAndFreeValues) {
  auto only_name = read_record_value<ProductMutationInput>(Json::parse(R"({"name":"p"})"));
  ASSERT_TRUE(only_name.ok());
  EXPECT_FALSE(only_name->images);
  EXPECT_FALSE(only_name->skus);
  EXPECT_FALSE(only_name->metadata);
  auto empty_lists = read_record_value<ProductMutationInput>(Json::parse(R"({"name":"p","skus":[],"metadata":null})"));
  ASSERT_TRUE(empty_lists.ok());
  ASSERT_TRUE(empty_lists->skus);
  EXPECT_TRUE(empty_lists->skus->empty());
  EXPECT_FALSE(empty_lists->metadata);
  for (const char* meta : {R"({"a":1})", "[1]", R"("t")", "5"}) {
    auto read = read_record_value<ProductMutationInput>(Json{{"name", "p"}, {"metadata", Json::parse(meta)}});
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read->metadata, Json::parse(meta));
  }
  auto sku = read_record_value<SkuMutationInput>(Json::parse(R"({"name":"s","product_id":"p","price":"¥99"})"));
  ASSERT_TRUE(sku.ok());
  EXPECT_FALSE(sku->product_id);
  EXPECT_EQ(sku->price, "¥99");
  auto positional =
      read_record_value<AssetMutationInput>(Json::parse(R"([null,null,null,"https://x/a.png",null,null,null])"));
  ASSERT_TRUE(positional.ok());
  EXPECT_EQ(positional->url, "https://x/a.png");
  auto empty_image = read_record_value<BrandMutationInput>(Json::parse(R"({"name":"","images":[{}]})"));
  ASSERT_TRUE(empty_image.ok());
  EXPECT_EQ(empty_image->images->size(), 1u);
}

TEST(CommerceInputs, BodyReadersCarryPositions) {
  struct Case {
    Result<BrandMutationInput> got;
    std::string want;
  } cases[] = {
      {read_brand_input(""), "EOF while parsing a value at line 1 column 0"},
      {read_brand_input(R"({"name":"a","name":"b"})"), "duplicate field `name` at line 1 column 18"},
      {read_brand_input(R"({"name":"a"} {})"), "trailing characters at line 1 column 14"},
      {read_brand_input(R"(["i","n",null,null,5])"), "trailing characters at line 1 column 19"},
      {read_brand_input("{\n\"id\":\"x\"}"), "missing field `name` at line 2 column 9"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.ok()) << c.want;
    EXPECT_EQ(c.got.error(), c.want);
  }
  std::string deep = std::string(127, '[') + std::string(127, ']');
  auto nested = read_product_input(R"({"name":"p","metadata":)" + deep + "}");
  EXPECT_FALSE(nested.ok());
  EXPECT_NE(nested.error().find("recursion limit exceeded"), std::string::npos);
  EXPECT_TRUE(read_product_input("  {\"name\":\"p\",\"x\":{\"y\":[1,2]}}\n\t").ok());
}

}  // namespace
}  // namespace zarvo
