// The program's command line as a person at a terminal meets it.
#include <gtest/gtest.h>

#include <string>

#include "support/program_output.h"

namespace {

using Ran = zarvo::testing::ProgramOutput;

Ran run_program(const std::string& arguments) { return zarvo::testing::run_program_output(ZARVO_PROGRAM, arguments); }

TEST(CommandLine, HelpAndVersionAnswerAndExitZero) {
  for (const char* help : {"--help", "-h"}) {
    Ran ran = run_program(help);
    EXPECT_EQ(ran.exit_code, 0) << help;
    EXPECT_EQ(ran.out.rfind("Usage: zarvo [--headless | --help | --version]\n", 0), 0u) << ran.out;
    // The window checks belong to the tests, not to the user's usage.
    EXPECT_EQ(ran.out.find("self-test"), std::string::npos) << ran.out;
  }
  Ran version = run_program("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("zarvo ") + ZARVO_VERSION + "\n");
}

TEST(CommandLine, AnUnknownArgumentPointsToHelp) {
  for (const char* argument : {"--bogus", "--self-test=no-such-check"}) {
    Ran ran = run_program(argument);
    EXPECT_EQ(ran.exit_code, 2) << argument;
    EXPECT_EQ(ran.out,
              std::string("zarvo: unknown argument ") + argument + "\nTry 'zarvo --help' for more information.\n");
  }
}

// The window tests' page-check hook: a build with them refuses a check it
// cannot read in plain words; a build without them (the one that ships)
// knows no such option.
TEST(CommandLine, APageCheckIsTakenOnlyByABuildWithTheWindowTests) {
  const std::string argument = "--self-test-script=/nonexistent/check.js";
  Ran ran = run_program(argument);
  EXPECT_EQ(ran.exit_code, 2) << ran.out;
#ifdef ZARVO_WINDOW_SELF_TESTS
  EXPECT_EQ(ran.out.rfind("zarvo: cannot read the page check /nonexistent/check.js: ", 0), 0u) << ran.out;
#else
  EXPECT_EQ(ran.out, "zarvo: unknown argument " + argument + "\nTry 'zarvo --help' for more information.\n");
#endif
}

}  // namespace
