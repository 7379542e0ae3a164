// Tests of the file dialogs without the window: zenity on a desktop session,
// a plain refusal without one.
#include "commands/system/file_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fake_program.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProgram;
using testing::TempEnv;

// Sets or clears the desktop session variables for a test's lifetime.
class DesktopSession {
 public:
  explicit DesktopSession(bool present) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    if (present) ::setenv("DISPLAY", ":99", 1);
  }
  ~DesktopSession() {
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
    for (size_t i = 0; i < 2; ++i) {
      if (saved_[i]) {
        ::setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

// Records its arguments, one per line, then prints $ANSWER and exits $CODE.
constexpr const char* kZenity =
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_PROGRAM_CALLS\"; done\n"
    "printf '%b' \"$ANSWER\"\n"
    "[ -n \"$ERR\" ] && printf '%s' \"$ERR\" >&2\n"
    "exit ${CODE:-0}\n";

void answer(const std::string& out, int code, const std::string& err = "") {
  ::setenv("ANSWER", out.c_str(), 1);
  ::setenv("CODE", std::to_string(code).c_str(), 1);
  ::setenv("ERR", err.c_str(), 1);
}

TEST(FileDialogs, WithoutADesktopSessionTheyAreUnavailable) {
  TempEnv env;
  DesktopSession session(false);
  FakeProgram zenity(env, "zenity", kZenity);
  auto open = show_open_file_dialog("t", false, true);
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error(), "file dialog is not available without a desktop session");
  auto save = show_save_file_dialog("t", "a.zip", std::nullopt);
  ASSERT_FALSE(save.ok());
  EXPECT_EQ(save.error(), "save dialog is not available without a desktop session");
  EXPECT_EQ(zenity.calls(), "");
}

TEST(FileDialogs, OpenDialogsReadZenitysAnswer) {
  TempEnv env;
  DesktopSession session(true);
  FakeProgram zenity(env, "zenity", kZenity);
  // A title with a quote and shell characters arrives as one argument.
  answer("/a b/x.txt\\n  /y.md  \\n\\n/z\\n", 0);
  auto files = show_open_file_dialog("Bob's $(files) `x`", false, true);
  ASSERT_TRUE(files.ok()) << files.error();
  EXPECT_EQ(*files, (std::vector<std::string>{"/a b/x.txt", "/y.md", "/z"}));
  EXPECT_EQ(zenity.calls(), "--file-selection\n--title=Bob's $(files) `x`\n--multiple\n--separator=\n\n");

  answer("/ws\\n", 0);
  auto folder = show_open_file_dialog("选择工作区目录", true, true);
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, std::vector<std::string>{"/ws"});

  answer("", 1);
  auto cancelled = show_open_file_dialog("t", false, false);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->empty());

  answer("", 5, "  Gtk-WARNING: cannot open display  ");
  auto failed = show_open_file_dialog("t", false, false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Gtk-WARNING: cannot open display");
  answer("", 5);
  EXPECT_EQ(show_open_file_dialog("t", false, false).error(), "zenity execution failed");
}

TEST(FileDialogs, SaveDialogKeepsThePathAsChosen) {
  TempEnv env;
  DesktopSession session(true);
  FakeProgram zenity(env, "zenity", kZenity);
  answer(" /out/a b.zip \\n", 0);
  auto saved = show_save_file_dialog("Save", "a.zip", std::filesystem::path("/out"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(*saved, " /out/a b.zip ");
  EXPECT_EQ(zenity.calls(), "--file-selection\n--save\n--title=Save\n--filename=/out/a.zip\n");

  answer("", 1);
  auto cancelled = show_save_file_dialog("Save", "a.zip", std::nullopt);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(cancelled->has_value());
}

// A dialog that answers nothing but succeeds chose nothing; the save
// dialog's title keeps its apostrophe and its answer its spaces, blank lines
// of an open dialog's answer are no paths.
TEST(FileDialogs, EmptyAnswersApostrophesAndBlankLines) {
  TempEnv env;
  DesktopSession session(true);
  FakeProgram zenity(env, "zenity", kZenity);
  answer("", 0);
  auto nothing = show_open_file_dialog("t", false, true);
  ASSERT_TRUE(nothing.ok()) << nothing.error();
  EXPECT_TRUE(nothing->empty());

  answer("\\n  \\n/only.md\\n \\n", 0);
  auto one = show_open_file_dialog("t", false, true);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(*one, std::vector<std::string>{"/only.md"});

  answer("  /out/it's.zip\\n", 0);
  auto saved = show_save_file_dialog("Bob's export", "it's.zip", std::nullopt);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(*saved, std::optional<std::string>("  /out/it's.zip"));
  EXPECT_NE(zenity.calls().find("--title=Bob's export\n"), std::string::npos) << zenity.calls();
}

}  // namespace
}  // namespace zarvo
