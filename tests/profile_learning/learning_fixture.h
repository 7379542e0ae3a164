// Account folders written by the learning tests: a temporary account folder
// with a "profile.json" and post files named in listing order.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "support/temp_env.h"

namespace zarvo::testing {

class AccountFolder {
 public:
  AccountFolder() : folder_(env_.root() / "workspace" / "accounts" / "acct-1") {
    std::filesystem::create_directories(folder_ / "posts");
  }
  const std::filesystem::path& path() const { return folder_; }
  // The folder held open, as the app's callers hand it to the learner.
  HeldFolder held() const { return HeldFolder::open_real(std::filesystem::canonical(folder_)).value(); }
  const TempEnv& env() const { return env_; }

  void write_profile(const Json& profile) const { write_text("profile.json", json_pretty_text(profile)); }
  void write_post(const std::string& name, const Json& post) const {
    write_text("posts/" + name, json_pretty_text(post));
  }
  void write_text(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories((folder_ / relative).parent_path());
    std::ofstream out(folder_ / relative, std::ios::binary);
    out << text;
  }
  std::string read_text(const std::string& relative) const {
    std::ifstream in(folder_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Json read_json(const std::string& relative) const { return Json::parse(read_text(relative)); }
  bool exists(const std::string& relative) const { return std::filesystem::exists(folder_ / relative); }

 private:
  TempEnv env_;
  std::filesystem::path folder_;
};

// "post-007.json" style names, so the name order is the number order.
inline std::string post_name(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "post-%03d.json", index);
  return name;
}

}  // namespace zarvo::testing
