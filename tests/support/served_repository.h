// A test's git server: a bare repository of a folder's files served as
// plain files (git's dumb HTTP) on 127.0.0.1, counting the requests it
// answers, until the test stops it or it goes.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace zarvo::testing {

class ServedRepository {
 public:
  // `work`'s files committed and cloned bare to `root / name` (a name such
  // as "skills.git"), then everything under `root` served.
  ServedRepository(const std::filesystem::path& work, const std::filesystem::path& root, const std::string& name);
  ~ServedRepository();
  ServedRepository(const ServedRepository&) = delete;
  ServedRepository& operator=(const ServedRepository&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>/<name>", for the scheme the test writes before it.
  std::string at() const;
  // "http://127.0.0.1:<port>/<name>".
  std::string address() const { return "http://" + at(); }
  int requests() const { return requests_.load(); }
  void stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string name_;
  int port_ = 0;
  std::atomic<int> requests_{0};
};

}  // namespace zarvo::testing
