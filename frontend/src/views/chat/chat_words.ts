// The back end's texts that the chat view words for the person: a failed
// turn's classified message, its detail once (a fallback request that failed
// the same way is not shown again) and whether signing in again is the way
// out; a tool call's description. The texts the back end stores and answers
// stay as they are; only what the view shows is worded here.

const fallbackMark = "; provider fallback failed: ";

// The classified messages whose stored wording the view writes otherwise.
const messageWords: Record<string, string> = {
  "登陆失效，请重新登陆": "登录失效，请重新登录",
};

export function shownErrorMessage(message: string): string {
  return messageWords[message.trim()] ?? message;
}

function plainDetail(text: string): string {
  const lines: string[] = [];
  for (const line of text.split("\n")) {
    const worded = line.replace(/^\s*Raw response:\s*/, "服务返回：").trimEnd();
    if (worded.trim() !== "" && !lines.includes(worded)) lines.push(worded);
  }
  return lines.join("\n");
}

// The detail of a failure: the request's own error, and the fallback
// request's only when it says something else.
export function shownErrorDetail(detail: string): string {
  const at = detail.indexOf(fallbackMark);
  if (at < 0) return plainDetail(detail.trim());
  const first = plainDetail(detail.slice(0, at).trim());
  const fallback = plainDetail(detail.slice(at + fallbackMark.length).trim());
  if (fallback === "" || first.includes(fallback)) return first;
  if (first === "" || fallback.includes(first)) return fallback;
  return `${first}\n备用请求也失败：${fallback}`;
}

// A login that is no longer valid: signing in again is what helps.
export function errorAsksToSignInAgain(message: string, details: Record<string, unknown>): boolean {
  return details.category === "auth" && /登[录陆]失效/.test(message);
}

// "Interactive tool call: <tool>[ · <action>]", the runtime's label of a
// tool's start.
export function shownToolDescription(description: string): string {
  const label = "Interactive tool call: ";
  return description.startsWith(label) ? `调用工具 ${description.slice(label.length)}` : description;
}
