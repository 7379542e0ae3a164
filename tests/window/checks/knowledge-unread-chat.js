// The page check `--self-test=knowledge-unread-chat`: a chat turn whose
// model searches a folder an earlier version added, which is not read until
// the person confirms it. Opens the saved session "资料查看", sends a
// message, and reads the search's tool card: its head, its words and what
// it says behind 详情.
pollMs = 20;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "turn" };
const row = () => document.querySelector(".chat-sessions li button[data-session-id='s-unread']");
await waitFor(() => !!row());
if (row()) row().click();
await waitFor(() => !!document.querySelector(".chat-composer textarea"));
const box = document.querySelector(".chat-composer textarea");
box.value = "找找旧文件夹里的备忘";
box.dispatchEvent(new Event("input", { bubbles: true }));
await press("发送", document.querySelector(".chat-composer"));
const cards = () => [...document.querySelectorAll(".chat-tool")];
await waitFor(() => cards().length > 0 && !!text(".chat-tool-head", cards()[0]) && !/运行中/.test(text(".chat-tool-head", cards()[0])), 30000);
const card = cards()[0];
out.toolHead = card ? text(".chat-tool-head", card) : null;
out.toolError = card ? text(".chat-tool-error-words", card) : null;
out.toolErrorDetail = card ? text(".chat-tool-error-detail pre", card) : null;
out.cardText = card ? card.textContent : null;
await waitFor(() => !button("停止", document.querySelector(".chat-composer")), 30000);
await photo("chat-knowledge-unread-card", ".chat-tool");
out.step = "done";
return JSON.stringify(out);
