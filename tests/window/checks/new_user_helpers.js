// The page checks `--self-test=new-user` and
// `--self-test=new-user-again`: a new user's way through the window from
// the first start, and the same home started again.

// What both runs share: the bridge, the views, the setup the test left in
// the workspace file "inbox/setup.json" (read as a person would know it:
// the folder of their documents, the program of their MCP server, the
// session to open again), and the chat helpers.
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话") && !!navLink("账号"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };
const readWorkspaceFile = async (name) => {
  const file = await settle(bridge.invoke("ipc_invoke", { channel: "file:preview-resolve", payload: { source: "workspace://" + name } }));
  return file.ok && file.value && typeof file.value.previewText === "string" ? file.value.previewText.trim() : "";
};
const setup = JSON.parse((await readWorkspaceFile("inbox/setup.json")) || "{}");
const openView = async (title, selector) => {
  navLink(title).click();
  return waitFor(() => !!document.querySelector(selector), 10000);
};
const replies = () => [...document.querySelectorAll(".chat-transcript .chat-message.assistant")];
const replyText = (reply) => (reply ? (text(".markdown", reply) || "").trim() : null);
const userMessages = () => [...document.querySelectorAll(".chat-transcript .chat-message.user")].map((m) => m.textContent);
const toolCards = () => [...document.querySelectorAll(".chat-transcript .chat-tool")];
const running = () => !!document.querySelector(".chat-composer .chat-stop");
const activeSession = () => (document.querySelector(".chat-session-open.active") || {}).title || null;
// The kinds of the transcript's last three items.
const lastKinds = () => [...(document.querySelector(".chat-transcript-items") || { children: [] }).children].slice(-3)
  .map((node) => node.classList.contains("user") ? "user" : node.classList.contains("assistant") ? "assistant"
    : node.classList.contains("chat-notice") ? "notice" : node.className);
