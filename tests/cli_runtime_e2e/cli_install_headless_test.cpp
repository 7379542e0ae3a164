// Installs through `zarvo --headless`: a cargo install waits for approval with
// nothing run; after approval a fake package manager on PATH adds its tool to
// the environment; a binary downloaded from an https server on 127.0.0.1
// (a self-signed certificate handed to curl in the request's variables) is
// installed, and one whose "#sha256=" does not match leaves no file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "helpers/file_hash.h"
#include "json/json_write.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::reply_value;

// A python https server on a free loopback port, serving one folder.
struct HttpsServer {
  pid_t pid = -1;
  int port = 0;
  HttpsServer(const fs::path& folder, const fs::path& cert, const fs::path& key) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const char* script =
          "import http.server, ssl, sys, os\n"
          "os.chdir(sys.argv[1])\n"
          "srv = http.server.HTTPServer(('127.0.0.1', 0), http.server.SimpleHTTPRequestHandler)\n"
          "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
          "ctx.load_cert_chain(sys.argv[2], sys.argv[3])\n"
          "srv.socket = ctx.wrap_socket(srv.socket, server_side=True)\n"
          "print(srv.server_address[1], flush=True)\n"
          "srv.serve_forever()\n";
      ::execlp("python3", "python3", "-c", script, folder.c_str(), cert.c_str(), key.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port = std::atoi(line.c_str());
  }
  ~HttpsServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

struct CliInstallProgram {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  // The host shell snapshot reads a plain shell, set before the program starts.
  bool shell_set = (variables.set("SHELL", "/bin/sh"), true);
  testing::HeadlessSession zarvo{ZARVO_PROGRAM};
  int next_id = 1;
  Json ok(const std::string& channel, const Json& payload) {
    return reply_value(zarvo.invoke(next_id++, channel, payload));
  }
  // For this once: an install runs with its environment's folder as HOME,
  // which commands may write, so its card offers no more.
  std::string approve(const Json& waiting) {
    const std::string escalation = waiting["execution"]["metadata"]["escalationId"];
    return ok("cli-runtime:approve-escalation",
              {{"escalationId", escalation}, {"scope", "once"}})["escalation"]["status"];
  }
};

TEST(CliInstallProgram, PackageManagersAndAnHttpsBinaryAfterApproval) {
  ASSERT_EQ(std::system("command -v python3 >/dev/null && command -v openssl >/dev/null"), 0);
  CliInstallProgram p;
  const fs::path home = std::getenv("HOME");
  const fs::path tools = home / ".local" / "bin";
  fs::create_directories(tools);
  for (const char* manager : {"npm", "cargo"}) {
    testing::write_file(tools / manager,
                        "#!/bin/sh\nroot=\"$3\"\nname=\"$5\"\nmkdir -p \"$root/bin\"\n"
                        "printf '#!/bin/sh\\necho %s 9.9\\n' \"$name\" > \"$root/bin/$name\"\n"
                        "chmod 755 \"$root/bin/$name\"\ntouch \"$root/" +
                            std::string(manager) + "-ran\"\n");
    ::chmod((tools / manager).c_str(), 0755);
  }

  Json cargo = p.ok("cli-runtime:install", {{"installMethod", "cargo"}, {"spec", "crate-tool"}, {"sessionId", "s-i"}});
  EXPECT_EQ(cargo["status"], "waiting-approval") << cargo.dump();
  const fs::path root = p.ok("cli-runtime:list-environments", Json::object())[0]["rootPath"].get<std::string>();
  EXPECT_FALSE(fs::exists(root / "cargo-ran"));

  Json npm = p.ok("cli-runtime:install", {{"installMethod", "npm"}, {"spec", "faketool"}, {"sessionId", "s-i"}});
  ASSERT_EQ(npm["status"], "waiting-approval") << npm.dump();
  EXPECT_EQ(p.approve(npm), "approved");
  Json installed = p.ok("cli-runtime:install", {{"installMethod", "npm"}, {"spec", "faketool"}, {"sessionId", "s-i"}});
  EXPECT_EQ(installed["installed"], true) << installed.dump();
  EXPECT_EQ(p.ok("cli-runtime:list-environments", Json::object())[0]["installedToolIds"], Json::array({"faketool"}));

  // The served binary, its certificate and key; the certificate lies in the
  // environment's folder, which the confined download can read.
  const fs::path served = home / "served";
  fs::create_directories(served);
  testing::write_file(served / "bintool", "#!/bin/sh\necho bintool 1.0\n");
  const fs::path cert = root / "loopback-cert.pem";
  const fs::path key = home / "loopback-key.pem";
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                         "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                         key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  HttpsServer server(served, cert, key);
  ASSERT_GT(server.port, 0);
  const std::string digest = sha256_file_hex(served / "bintool").value();
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port) + "/bintool";
  const Json variables = {{"CURL_CA_BUNDLE", cert.string()}};

  auto install_binary = [&](const std::string& name, const std::string& spec) {
    const Json request = {
        {"installMethod", "binary"}, {"spec", spec}, {"toolName", name}, {"sessionId", "s-b"}, {"env", variables}};
    Json first = p.ok("cli-runtime:install", request);
    if (first["status"] == "waiting-approval") {
      EXPECT_EQ(p.approve(first), "approved");
      return p.ok("cli-runtime:install", request);
    }
    return first;
  };
  Json binary = install_binary("bintool", url + "#sha256=" + digest);
  EXPECT_EQ(binary["installed"], true) << binary.dump();
  const fs::path placed = root / "bin" / "bintool";
  ASSERT_TRUE(fs::exists(placed)) << binary.dump();
  EXPECT_NE(fs::status(placed).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(binary["tool"]["metadata"]["sha256"], digest) << binary.dump();

  Json wrong = install_binary("badtool", url + "#sha256=" + std::string(64, '0'));
  EXPECT_EQ(wrong["installed"], false) << wrong.dump();
  EXPECT_EQ(wrong["summary"], "安装失败：badtool（SHA-256 不一致）");
  EXPECT_FALSE(fs::exists(root / "bin" / "badtool"));
  EXPECT_FALSE(fs::exists(root / "bin" / "badtool.download"));
}

}  // namespace
}  // namespace zarvo
