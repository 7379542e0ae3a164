// Reading back an archive a test wrote: its members' names, or names and
// contents, in order. libzip's consistency check refuses two members of one
// name, so it can be left out.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::testing {

// "<unreadable N>" with libzip's error number when the archive does not open.
std::vector<std::string> zip_member_names(const std::filesystem::path& path, bool check = true);
std::vector<std::pair<std::string, std::string>> zip_members(const std::filesystem::path& path, bool check = true);

}  // namespace zarvo::testing
