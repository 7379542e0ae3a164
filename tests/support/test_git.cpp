// Test git repositories.
#include "support/test_git.h"

#include <gtest/gtest.h>

#include "helpers/child_process.h"

namespace zarvo::testing {

void run_test_git(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  ChildProcessRequest request;
  request.argv = {"git", "-c", "user.name=t", "-c", "user.email=t@t", "-c", "init.defaultBranch=main"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.working_dir = dir.string();
  auto out = run_child_process(request);
  ASSERT_TRUE(out.ok() && out->success()) << args[0] << ": " << (out.ok() ? out->stderr_bytes : out.error());
}

void make_served_repository(const std::filesystem::path& work, const std::filesystem::path& bare) {
  run_test_git({"init", "-q"}, work);
  run_test_git({"add", "."}, work);
  run_test_git({"commit", "-q", "-m", "one"}, work);
  std::filesystem::create_directories(bare.parent_path());
  run_test_git({"clone", "-q", "--bare", work.string(), bare.string()}, work);
  run_test_git({"update-server-info"}, bare);
}

}  // namespace zarvo::testing
