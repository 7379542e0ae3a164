// Git repositories for tests: git run with a fixed identity, and a bare
// repository of a folder's files made ready to be served as plain files
// (git's dumb HTTP protocol) from a test server on 127.0.0.1.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::testing {

// Runs git with the arguments in `dir`; a test failure when it fails.
void run_test_git(const std::vector<std::string>& args, const std::filesystem::path& dir);
// Commits every file of `work` (a new repository) and clones it bare to
// `bare`, ready for dumb HTTP.
void make_served_repository(const std::filesystem::path& work, const std::filesystem::path& bare);

}  // namespace zarvo::testing
