// The page check `--self-test=chat-errors`: a chat turn that fails read as a
// person reads it, then asked again with 重试.

// Sends one message in a new chat session, waits for the failed turn's box
// and reads it (its description, its hint, what stands outside the 详情
// disclosure and inside it, the 重试 button), presses 重试 and waits for the
// failed turn to be replaced by the new one's end, then reads the transcript
// (the person's messages and the failure boxes shown).
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("对话"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "send" };
navLink("对话").click();
await waitFor(() => !!document.querySelector(".chat-composer textarea"), 10000);
const composer = document.querySelector(".chat-composer");
const area = composer.querySelector("textarea");
area.value = "帮我写一段开场白";
area.dispatchEvent(new Event("input", { bubbles: true }));
await press("发送", composer);
const boxes = () => [...document.querySelectorAll(".chat-error")];
const read = (box) => {
  const disclosure = box.querySelector("details.chat-error-detail");
  const outside = [...box.children].filter((c) => c !== disclosure).map((c) => c.textContent).join("\n");
  return {
    message: text(".chat-error-message", box), hint: text(".chat-error-hint", box), outside,
    detail: disclosure ? text("pre", disclosure) : null, detailClosed: !!disclosure && !disclosure.open,
    summary: disclosure ? text("summary", disclosure) : null, retry: !!button("重试", box),
  };
};
out.failed = await waitFor(() => boxes().length > 0, 60000);
if (!out.failed) return JSON.stringify(out);
const first = boxes()[0];
out.first = read(first);
out.step = "retry";
button("重试", first).click();
out.replacedAtOnce = await waitFor(() => !boxes().includes(first), 5000);
out.userMessagesWhileRetrying = document.querySelectorAll(".chat-message.user").length;
out.failedAgain = await waitFor(() => boxes().length > 0 && !boxes().includes(first), 60000);
const second = boxes().find((b) => b !== first);
out.second = second ? read(second) : null;
out.boxes = boxes().length;
out.userMessages = [...document.querySelectorAll(".chat-message.user")].map((m) => m.firstChild ? m.firstChild.textContent : "");
out.step = "done";
return JSON.stringify(out);
