// The fake official service's home, program, direct sign-in and secret scan.
#include "support/official_home.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "records/credential_protect.h"

namespace zarvo::testing {

namespace fs = std::filesystem;

void write_official_home(const TempEnv& env, const std::string& base_url,
                         const std::function<void(Json& settings)>& edit) {
  AppStore store = initial_local_store();
  store.settings["zarvo_official_base_url"] = base_url;
  if (edit) edit(store.settings);
  write_file(env.app_data() / "zarvo-state.json", record_text(store));
}

Json sign_in_directly(const FakeOfficial& service, const std::string& phone) {
  httplib::Client client(service.base_url());
  const std::string root = "/zarvo/v1";
  auto sent = client.Post(root + "/auth/send-sms-code", Json{{"phone", phone}}.dump(), "application/json");
  EXPECT_TRUE(sent && sent->status == 200);
  const Json body = {{"phone", phone}, {"code", service.sms_code(phone)}, {"invite_code", nullptr}};
  auto signed_in = client.Post(root + "/auth/login/sms", body.dump(), "application/json");
  if (!signed_in || signed_in->status != 200) {
    ADD_FAILURE() << "the fake refused the sign-in";
    return nullptr;
  }
  return Json::parse(signed_in->body, nullptr, false).value("data", Json());
}

std::string issue_key_directly(const FakeOfficial& service, const std::string& access_token) {
  httplib::Client client(service.base_url());
  const httplib::Headers headers = {{"Authorization", "Bearer " + access_token}};
  auto issued = client.Post("/zarvo/v1/users/me/api-keys/ensure-default", headers,
                            Json{{"name", "Default API Key"}}.dump(), "application/json");
  if (!issued || issued->status != 200) {
    ADD_FAILURE() << "the fake issued no key";
    return {};
  }
  return Json::parse(issued->body, nullptr, false)["data"].value("key", "");
}

namespace {

// The sealed parts of a text (the whole text when it is sealed, and every
// sealed value inside it), unsealed.
std::vector<std::string> sealed_parts_opened(const std::string& text) {
  std::vector<std::string> opened;
  if (is_protected_credential(text)) opened.push_back(restore_credential(text));
  for (size_t at = text.find(kProtectedPrefix, 1); at != std::string::npos; at = text.find(kProtectedPrefix, at + 1)) {
    size_t end = at + kProtectedPrefix.size();
    while (end < text.size() && text[end] != '"' && text[end] != '\\' &&
           !std::isspace(static_cast<unsigned char>(text[end])))
      ++end;
    opened.push_back(restore_credential(text.substr(at, end - at)));
  }
  return opened;
}

// The text followed by its sealed parts opened, and theirs in turn.
std::string with_sealed_opened(const std::string& text, int depth = 0) {
  std::string all = text;
  if (depth < 3)
    for (const std::string& part : sealed_parts_opened(text))
      if (part != text) all += "\n" + with_sealed_opened(part, depth + 1);
  return all;
}

}  // namespace

std::vector<std::string> files_holding_secrets(const fs::path& root, const FakeOfficial& service, bool open_sealed) {
  const std::vector<std::string> secrets = service.issued_secrets();
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string text = open_sealed ? with_sealed_opened(read_file(it->path())) : read_file(it->path());
    for (const std::string& secret : secrets)
      if (text.find(secret) != std::string::npos)
        found.push_back(it->path().string() + ": " + service.secret_name(secret));
  }
  return found;
}

std::string read_sealed_file(const fs::path& path) { return with_sealed_opened(read_file(path)); }

OfficialProgram::OfficialProgram(const char* program) : HeadlessSession(program) {}

Json OfficialProgram::invoke(const std::string& channel, const Json& payload, std::chrono::seconds limit) {
  return reply(send(channel, payload), limit);
}

int OfficialProgram::send(const std::string& channel, const Json& payload, const char* cmd) {
  const int id = next_id_++;
  call(id, channel, payload, cmd);
  return id;
}

Json OfficialProgram::sign_in(const FakeOfficial& service, const std::string& phone) {
  Json sent = invoke("zarvo-auth:send-sms-code", {{"phone", phone}});
  EXPECT_EQ(sent.value("value", Json()).value("success", false), true) << sent.dump();
  return invoke("zarvo-auth:login-sms", {{"phone", phone}, {"code", service.sms_code(phone)}});
}

Json OfficialProgram::wait_for_update(const std::string& source) {
  Json line = wait_for([&](const Json& line) {
    return line.value("event", "") == "settings:updated" && line["payload"].value("source", "") == source;
  });
  return line.is_object() ? line["payload"] : Json();
}

Json OfficialProgram::auth_state() { return reply_value(invoke("auth:get-state")); }

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zarvo::testing
