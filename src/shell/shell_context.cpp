// Building the shell's fixed description.
#include "shell/shell_context.h"

namespace zarvo {

ShellContext generated_shell_context(FrontEndAssetTable front_end) {
  ShellContext context;
  context.config.windows.push_back(WindowSettings{});
  context.access = main_window_access_table();
  context.front_end = std::move(front_end);
  return context;
}

}  // namespace zarvo
