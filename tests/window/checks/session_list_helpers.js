// What the checks that use the chat's session list share (`page`,
// `chat-sessions-many`): a row's tool pressed as a person does, from the
// menu button beside the row's title.

// `open`: the row's own button (the one that opens its session).
const pressSessionTool = async (open, label) => {
  const row = open ? open.closest("li") : null;
  const menu = row ? row.querySelector(".chat-session-menu") : null;
  if (!menu) return false;
  const tool = () => [...row.querySelectorAll(".chat-session-tools button")].find((b) => b.textContent === label);
  if (!tool()) menu.click();
  await waitFor(() => !!tool(), 5000);
  const found = tool();
  if (found) found.click();
  return !!found;
};
