// Cost of redaction on the logger's caller thread and on bundle excerpts.
#include <benchmark/benchmark.h>

#include "logging/redaction.h"
#include "logging/redaction_registry.h"

namespace {

std::string log_like_text(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i)
    text += R"({"ts":"1700000000000","level":"info","message":"GET https://x.test/v1?key=abc Authorization: Bearer )"
            R"(tok.en file /home/alice/notes.txt"})"
            "\n";
  return text;
}

void BM_RedactShortMessage(benchmark::State& state) {
  std::string text = "request failed for /home/alice/work with Bearer abc.def after 3 tries";
  for (auto _ : state) benchmark::DoNotOptimize(zarvo::redact_text(text, 16384));
}
BENCHMARK(BM_RedactShortMessage);

void BM_RedactExcerpt(benchmark::State& state) {
  std::string text = log_like_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zarvo::redact_text(text, 917504));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RedactExcerpt)->Arg(100)->Arg(5000);

// The same short message once the process holds credentials and knows the
// user's folders: the registry's share of every log line.
void BM_RedactShortMessageWithHeldSecrets(benchmark::State& state) {
  zarvo::clear_redaction_registry_for_tests();
  for (int64_t i = 0; i < state.range(0); ++i) zarvo::register_secret_value("held-key-" + std::to_string(1000000 + i));
  zarvo::register_private_folder("/srv/users/alice");
  zarvo::register_private_folder("/srv/users/alice/.config");
  std::string text = "request failed for /srv/users/alice/work with Bearer abc.def after 3 tries";
  for (auto _ : state) benchmark::DoNotOptimize(zarvo::redact_text(text, 16384));
  zarvo::clear_redaction_registry_for_tests();
}
BENCHMARK(BM_RedactShortMessageWithHeldSecrets)->Arg(0)->Arg(20);

void BM_RedactBase64Payload(benchmark::State& state) {
  std::string text = "image " + std::string(static_cast<size_t>(state.range(0)), 'Q') + " end";
  for (auto _ : state) benchmark::DoNotOptimize(zarvo::redact_text(text, 16384));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RedactBase64Payload)->Arg(4096)->Arg(1 << 20);

}  // namespace
