// The brand bundle of the 品牌 view and the AI index: list_brand_product_bundles
// over 500 products, each with 3 SKUs, one storefront listing, 40 reviews and
// images (2 on the product, 1 on each SKU), against one plain SELECT of every
// column per table over the same rows, in the same run. The goal is the
// bundle within 3x of the plain reads. And the channels the 品牌 view calls,
// "brand-workspace:get" and "brand-workspace:list" through the dispatcher,
// their answers written as the shell writes them, over 10,000 products (4
// reviews each), against the plain reads of the same rows in the same run,
// with the bundle's own reads into its records beside them (what the
// answers stand on before a byte of them is written), and each answer's text
// copied once into a new string: the plain reads plus that copy are the
// least an answer of those bytes can cost (the list holds the products three
// times over); and, for the list, that text put in new memory as the answer
// holds it and copied from there into the reply, as the channel's answer is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_app_state.h"
#include "bench_figures.h"
#include "bench_files.h"
#include "commands/dispatch.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {
namespace {

constexpr int kProducts = 500;
constexpr int kSkus = 3;
constexpr int kReviews = 40;

// `products` products of the primary brand, each with 3 SKUs, one listing,
// `reviews` reviews and images, in one transaction.
void fill_brand_rows(SqliteConnection& db, int products, int reviews) {
  auto transaction = SqliteTransaction::begin(db);
  (void)db.exec(
      "INSERT OR REPLACE INTO brand_records VALUES ('brand_primary', '品牌', '描述', '1700000000000', "
      "'1700000000000')");
  auto insert = [&](const std::string& sql, const std::vector<std::string>& values) {
    auto stmt = BorrowedStatement::borrow(db, sql).value();
    for (size_t i = 0; i < values.size(); ++i) stmt->bind(static_cast<int>(i + 1), std::string_view(values[i]));
    (void)stmt->run();
  };
  for (int p = 0; p < products; ++p) {
    std::string product = "product-" + std::to_string(1700000000000LL + p);
    std::string stamp = std::to_string(1700000000000LL + p);
    insert(
        "INSERT INTO product_records VALUES (?1, 'brand_primary', ?2, '保温杯描述', '{\"tags\":[\"a\",\"b\"]}', ?3, ?3)",
        {product, "商品 " + std::to_string(p), stamp});
    for (int i = 0; i < 2; ++i)
      insert("INSERT INTO asset_refs VALUES (?1, 'product', ?2, ?3, 'image', ?4)",
             {product + "-img-" + std::to_string(i), product,
              "/media/product/" + product + "/" + std::to_string(i) + ".png", stamp});
    for (int s = 0; s < kSkus; ++s) {
      std::string sku = product + "-sku-" + std::to_string(s);
      insert(
          "INSERT INTO product_skus VALUES (?1, ?2, ?3, '大号', '[\"红\",\"大\"]', '99', 'CNY', '有货', NULL, ?4, ?4)",
          {sku, product, "红色 " + std::to_string(s), stamp});
      insert("INSERT INTO asset_refs VALUES (?1, 'sku', ?2, ?3, 'image', ?4)",
             {sku + "-img", sku, "/media/sku/" + sku + ".png", stamp});
    }
    std::string listing = product + "-listing";
    insert(
        "INSERT INTO product_listings (id, product_id, platform, market, locale, source_url, title, current_price, "
        "rating_value, sold_count, metadata_json, created_at, updated_at) VALUES (?1, ?2, 'shopee', 'SG', 'en', ?3, "
        "'标题', '39', '4.8', '1k', '{}', ?4, ?4)",
        {listing, product, "https://shop.example/" + product, stamp});
    for (int r = 0; r < reviews; ++r)
      insert(
          "INSERT INTO product_reviews (id, listing_id, product_id, platform_review_id, rating, author_name, "
          "comment_text, metadata_json, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, '5', '买家', '很好用的杯子', "
          "'{}', ?5, ?5)",
          {listing + "-review-" + std::to_string(r), listing, product, std::to_string(r), stamp});
  }
  if (transaction.ok()) (void)transaction->commit();
}

struct BundleDatabase {
  BundleDatabase() : folder("brand-bundle") {
    db = std::move(
        open_commerce_database_in(HeldFolder::open_real(std::filesystem::canonical(folder.root)).value()).value());
    fill_brand_rows(db, kProducts, kReviews);
  }
  BenchFolder folder;
  SqliteConnection db;
};

BundleDatabase& database() {
  static BundleDatabase instance;
  return instance;
}

void BM_BrandProductBundles(benchmark::State& state) {
  auto& fixture = database();
  BrandWorkspaceBrand brand{"brand_primary", "品牌", std::string("描述"), "1700000000000", "1700000000000"};
  for (auto _ : state) {
    auto bundle = list_brand_product_bundles(fixture.db, brand);
    if (!bundle.ok() || bundle->products.size() != kProducts) state.SkipWithError("bundle failed");
    benchmark::DoNotOptimize(bundle);
  }
}
BENCHMARK(BM_BrandProductBundles)->Unit(benchmark::kMillisecond);

// The same rows read as plain text columns, one statement per table: the
// number of cells read.
size_t plain_select_per_table(SqliteConnection& db) {
  const char* tables[] = {"product_records",      "product_skus",     "asset_refs",      "product_detail_pages",
                          "product_asset_groups", "product_listings", "product_reviews", "product_capture_documents"};
  size_t cells = 0;
  std::vector<std::string> texts;
  for (const char* table : tables) {
    auto query = BorrowedStatement::borrow(db, std::string("SELECT * FROM ") + table).value();
    int columns = 0;
    {
      auto info = BorrowedStatement::borrow(db, std::string("PRAGMA table_info(") + table + ")").value();
      while (info->step().value()) ++columns;
    }
    while (query->step().value())
      for (int c = 0; c < columns; ++c) {
        texts.push_back(query->lenient_text(c));
        ++cells;
      }
  }
  benchmark::DoNotOptimize(texts);
  return cells;
}

void BM_PlainSelectPerTable(benchmark::State& state) {
  auto& fixture = database();
  for (auto _ : state) benchmark::DoNotOptimize(plain_select_per_table(fixture.db));
}
BENCHMARK(BM_PlainSelectPerTable)->Unit(benchmark::kMillisecond);

// The two channels over 10,000 products, each answer written to its text as
// the shell writes a reply, in turns with the plain reads of the same rows;
// medians of five, and each channel's ratio to the plain reads.
void BM_BrandWorkspaceChannels(benchmark::State& bench) {
  constexpr int kChannelProducts = 10000;
  BenchAppState home;
  AppState& state = *home.state;
  {
    auto db = open_commerce_database(state);
    if (!db.ok()) {
      bench.SkipWithError(db.error().c_str());
      return;
    }
    fill_brand_rows(*db, kChannelProducts, 4);
  }
  using Clock = std::chrono::steady_clock;
  auto ms_since = [](Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  };
  std::vector<double> plain, gets, lists, loads, get_copies, list_copies, list_held;
  double list_mb = 0;
  for (auto _ : bench) {
    for (int round = 0; round < 5; ++round) {
      {
        auto db = open_commerce_database(state);
        const auto started = Clock::now();
        benchmark::DoNotOptimize(plain_select_per_table(*db));
        plain.push_back(ms_since(started));
        // The bundle's rows read into its records alone (the reads the
        // answers stand on), with no answer made.
        const auto loaded = Clock::now();
        auto brand = load_brand_record(*db, kPrimaryBrandId);
        if (brand.ok()) benchmark::DoNotOptimize(list_brand_product_bundles(*db, std::move(*brand)));
        loads.push_back(ms_since(loaded));
      }
      for (const char* channel : {"brand-workspace:get", "brand-workspace:list"}) {
        const auto started = Clock::now();
        Result<Json> answer = dispatch_ipc_channel(state, channel, Json::object());
        std::string text;
        if (answer.ok()) write_json_compact(text, *answer);
        const double ms = ms_since(started);
        if (!answer.ok()) {
          bench.SkipWithError(answer.error().c_str());
          return;
        }
        const bool get = std::string_view(channel) == "brand-workspace:get";
        (get ? gets : lists).push_back(ms);
        if (!get) list_mb = static_cast<double>(text.size()) / 1e6;
        const auto copied = Clock::now();
        std::string copy;
        copy.append(text);
        benchmark::DoNotOptimize(copy.data());
        (get ? get_copies : list_copies).push_back(ms_since(copied));
        // The answer's bytes put in new memory and written from there into
        // the reply: what holding an answer of that text costs before and
        // beside the reply written from it.
        if (!get) {
          const auto held = Clock::now();
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
          std::vector<std::uint8_t> answer_bytes(bytes, bytes + text.size());
          std::string reply;
          reply.append(reinterpret_cast<const char*>(answer_bytes.data()), answer_bytes.size());
          benchmark::DoNotOptimize(reply.data());
          list_held.push_back(ms_since(held));
        }
      }
    }
  }
  const double reference = bench_median(plain);
  bench.counters["select_all_ms"] = reference;
  bench.counters["get_ms"] = bench_median(gets);
  bench.counters["list_ms"] = bench_median(lists);
  bench.counters["get_per_select_all"] = bench_median(gets) / reference;
  bench.counters["list_per_select_all"] = bench_median(lists) / reference;
  bench.counters["list_reply_MB"] = list_mb;
  bench.counters["bundle_reads_ms"] = bench_median(loads);
  bench.counters["bundle_reads_per_select_all"] = bench_median(loads) / reference;
  bench.counters["get_floor_per_select_all"] = (reference + bench_median(get_copies)) / reference;
  bench.counters["list_floor_per_select_all"] = (reference + bench_median(list_copies)) / reference;
  bench.counters["list_held_floor_per_select_all"] = (reference + bench_median(list_held)) / reference;
}
BENCHMARK(BM_BrandWorkspaceChannels)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
