// "zarvo-auth:order-status" against a cache of 5,000 orders, beside the
// floor of its own cache work: the same list parsed from the settings and
// written back with the JSON layer, in the same run, alternating. The
// channel also asks the fake official service on 127.0.0.1 (one request
// through the curl transport), commits the settings and waits until the
// store holding the list is on the disk; the ratio says what that costs
// next to the list's own JSON.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app_state/settings_keys.h"
#include "app_state/store_save.h"
#include "auth/auth_state_sync.h"
#include "bench_figures.h"
#include "commands/dispatch.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "official_support/account_caches.h"
#include "official_support/official_session.h"
#include "support/fake_official.h"
#include "support/official_home.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kCachedOrders = 5000;

void BM_OrderStatusAgainstItsCacheJson(benchmark::State& bench) {
  testing::TempEnv env;
  testing::FakeOfficial service;
  Json settings{{settings_key::kOfficialBaseUrl, service.base_url()}};
  auto session = session_from_auth_response(testing::sign_in_directly(service, "13800000099"));
  if (!session.ok()) {
    bench.SkipWithError("the fake service gave no session");
    return;
  }
  save_auth_session(settings, *session);
  (void)ensure_official_api_key(settings);
  auto state = testing::make_test_app_state(env, settings);
  (void)sync_auth_runtime_from_settings(*state, settings);

  // One order the service knows, in the middle of a long cache.
  auto made = dispatch_ipc_channel(*state, "zarvo-auth:create-page-pay-order", Json{{"amount", 9.9}});
  if (!made.ok() || !made->contains("order")) {
    bench.SkipWithError("no order was made");
    return;
  }
  const std::string number = (*made)["order"]["out_trade_no"];
  std::vector<Json> orders;
  for (size_t i = 0; i < kCachedOrders; ++i)
    orders.push_back(i == kCachedOrders / 2 ? (*made)["order"]
                                            : Json{{"out_trade_no", "ZV-old-" + std::to_string(i)},
                                                   {"status", "PAID"},
                                                   {"amount", 9.9},
                                                   {"subject", "积分充值 ¥9.90"},
                                                   {"created_at", 1700000000000 + int64_t(i)}});
  auto stored = read_app_settings(*state);
  Json with_cache = stored.value();
  put_json_list_text(with_cache, settings_key::kAuthOrders, orders);
  state = nullptr;
  state = testing::make_test_app_state(env, with_cache);
  (void)sync_auth_runtime_from_settings(*state, with_cache);

  const Json payload = {{"outTradeNo", number}};
  std::vector<double> ours_us, bare_us;
  for (auto _ : bench) {
    auto start = Clock::now();
    auto answer = dispatch_ipc_channel(*state, "zarvo-auth:order-status", payload);
    ours_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!answer.ok() || answer->value("success", false) != true) {
      bench.SkipWithError("the order's status was not answered");
      return;
    }
    Json copy = with_cache;
    start = Clock::now();
    std::vector<Json> list = read_json_list_setting(copy, settings_key::kAuthOrders);
    put_json_list_text(copy, settings_key::kAuthOrders, list);
    bare_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    benchmark::DoNotOptimize(copy);
  }
  report_against_bare(bench, "order_status", ours_us, bare_us);
  (void)wait_for_store_writer(*state, std::chrono::seconds(10));
}
BENCHMARK(BM_OrderStatusAgainstItsCacheJson)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
