// The page checks `--self-test=routed-query` and `--self-test=reopened-turns`:
// a routed query with 真实子代理 as it shows live, then the same session and a
// turn cut off by the program's end as they show after a restart.

// What both checks read of the open session: the route line, the 子代理
// panel's rows, the person's messages, the replies and the failure boxes.
const readTurn = () => {
  const rows = [...document.querySelectorAll(".chat-transcript .chat-subagents .subagent-row")];
  return {
    route: text(".chat-transcript .chat-route-head"),
    panels: document.querySelectorAll(".chat-transcript .chat-subagents").length,
    rows: rows.map((row) => ({
      role: text(".subagent-role", row), stage: text(".subagent-stage", row), status: row.dataset.status,
      summary: text(".subagent-summary", row), docket: text(".subagent-docket", row),
    })),
    asked: [...document.querySelectorAll(".chat-message.user")].map((m) => m.firstChild ? m.firstChild.textContent : ""),
    replies: [...document.querySelectorAll(".chat-message.assistant")].map((m) => m.textContent),
    errors: [...document.querySelectorAll(".chat-error-message")].map((e) => e.textContent),
    retry: [...document.querySelectorAll(".chat-error")].some((e) => !!button("重试", e)),
  };
};
const askedShown = (question) =>
  [...document.querySelectorAll(".chat-message.user")].some((m) => m.textContent.includes(question));
