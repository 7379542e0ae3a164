// What the Weixin relay sidecar runs, judged as a stdio MCP server's code is:
// a sidecar whose command, arguments, folder or variables name a place the
// agent's confined commands write (the workspaces, the command environments)
// could be running code the model wrote. Its script there, and the modules
// beside it, are copied into a folder no confined run reaches and digested
// as copied (`helpers/writable_code.h`); the sidecar runs that copy, and only
// while the digests are those the person approved at the window. A change
// asks the person again; code that cannot be pinned so (a program there, a
// command the finder cannot read whole) is not started as the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/assistant_daemon/weixin_sidecar.h"
#include "helpers/writable_code.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

SidecarCodeGround sidecar_code_ground(const AppState& state);

// The launch as judged.
struct SidecarCode {
  // The SHA-256 of its words, folder and variables.
  std::string launch;
  // Whether it names a place of `writable`: only then is its code pinned and
  // approved.
  bool names_writable = false;
  // The digests of the code copied (empty when none).
  std::string stamp;
  // Why it cannot be pinned, in words; none when it can.
  std::optional<std::string> unpinnable;
  // The words it runs: each program the file found, the pinned script's copy
  // in its word's place.
  std::vector<std::string> argv;
  // Keeps the copies while the sidecar may read them.
  std::shared_ptr<const OwnedFd> hold;
};

SidecarCode judge_sidecar_code(const SidecarLaunch& launch, const SidecarCodeGround& ground);

// The approval kept in the assistant's record ("sidecarApproval"): what the
// person approved of the launch and its code.
Json sidecar_approval_value(const SidecarCode& code);
bool sidecar_approval_covers(const Json& approval, const SidecarCode& code);

// The texts of a sidecar not started as the user.
inline constexpr char kSidecarChangedText[] =
    "微信辅助进程的代码在你批准之后改变了（它在助手的命令可以改写的文件夹里），这次没有启动它。"
    "确认这些文件是你要运行的之后，请在本地助手服务中点「批准辅助进程并启动」。";
inline constexpr char kSidecarUnapprovedText[] =
    "微信辅助进程在助手的命令可以改写的文件夹里，你还没有批准它的代码，这次没有启动它。"
    "确认这些文件是你要运行的之后，请在本地助手服务中点「批准辅助进程并启动」。";
inline constexpr char kSidecarUnpinnablePrefix[] =
    "微信辅助进程在助手的命令可以改写的文件夹里，应用无法固定它要运行的代码，所以不会以你的身份启动它：";

}  // namespace zarvo
