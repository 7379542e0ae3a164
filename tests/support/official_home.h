// A test home whose official service is the fake one, and the program that
// runs on it: the store file that points the official address at the fake,
// sign-in and waits through `zarvo --headless`, a sign-in made straight
// against the fake (for stores an older version left), and the scan of the
// home for issued secrets kept in clear.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "support/fake_official.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// Writes the home's store file with "zarvo_official_base_url" set to
// `base_url`; `edit`, when given, changes the settings before they are
// written.
void write_official_home(const TempEnv& env, const std::string& base_url,
                         const std::function<void(Json& settings)>& edit = {});

// The sign-in reply payload of the fake for this phone (SMS code requested
// and used), asked for straight over HTTP, without the program.
Json sign_in_directly(const FakeOfficial& service, const std::string& phone);
// The full text of the account's default API key, issued straight over HTTP.
std::string issue_key_directly(const FakeOfficial& service, const std::string& access_token);

// "<file>: <secret name>" for every regular file under `root` that holds an
// issued secret of the service in clear; with `open_sealed` also inside the
// sealed values and sealed files there.
std::vector<std::string> files_holding_secrets(const std::filesystem::path& root, const FakeOfficial& service,
                                               bool open_sealed = false);

// A file's text followed by its sealed parts opened (the whole file when it
// is sealed, the sealed values inside it, and theirs in turn).
std::string read_sealed_file(const std::filesystem::path& path);

// `zarvo --headless` on the current home, with calls numbered for the test.
class OfficialProgram : public HeadlessSession {
 public:
  explicit OfficialProgram(const char* program);

  // Calls and waits for the reply line.
  Json invoke(const std::string& channel, const Json& payload = Json::object(),
              std::chrono::seconds limit = std::chrono::seconds(20));
  // Sends a call without waiting; its id.
  int send(const std::string& channel, const Json& payload = Json::object(), const char* cmd = "ipc_invoke");
  // "zarvo-auth:send-sms-code" then "zarvo-auth:login-sms" with the code the
  // fake sent; the sign-in's reply line.
  Json sign_in(const FakeOfficial& service, const std::string& phone);
  // Waits for the first "settings:updated" event of this source; its payload.
  Json wait_for_update(const std::string& source);
  // The "auth:get-state" snapshot.
  Json auth_state();

 private:
  int next_id_ = 1;
};

// Waits (20 s at most, as for a reply) until `ready` holds; whether it did.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace zarvo::testing
