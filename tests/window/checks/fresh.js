// The page check `--self-test=fresh`: the first message of a home
// with nothing configured, sent as a person would.

// The app opens on the chat view; a message sent there ends in the error
// that no model is configured, with its detail and the link to the account
// view, and the sign-in notice stands below; voice input, on a machine
// without a microphone, says that none was found. Prints what the view showed.
if (!bridge) return JSON.stringify({ bridge: false });
// A build without the front end shows the fallback page, which never grows a navigation.
if (!(await waitFor(() => !!document.querySelector("nav"), 5000))) return JSON.stringify({ bridge: true, views: false });
await waitFor(() => !!document.querySelector(".chat-composer textarea"), 5000);
const opened = (document.querySelector("nav > button.active") || {}).textContent || null;
const box = document.querySelector(".chat-composer textarea");
if (!box) return JSON.stringify({ bridge: true, views: true, opened, chat: false });
box.value = "你好";
box.dispatchEvent(new Event("input", { bubbles: true }));
await waitFor(() => button("发送") && !button("发送").disabled);
if (button("发送")) button("发送").click();
await waitFor(() => !!document.querySelector(".chat-error"));
const error = document.querySelector(".chat-error");
await waitFor(() => !!document.querySelector(".chat-signin-notice"), 5000);
// Voice input on a machine without a microphone says so.
const mic = document.querySelector('.chat-composer button[aria-label="语音输入"]');
if (mic) mic.click();
await waitFor(() => !!document.querySelector(".chat-composer-notice"), 5000);
return JSON.stringify({
  microphone: text(".chat-composer-notice"),
  bridge: true, views: true, chat: true, opened,
  error: { message: text(".chat-error-message", error), detail: text(".chat-error-detail pre", error),
           link: error ? (error.querySelector("a[href='#account']") || {}).textContent || null : null },
  notice: !!document.querySelector(".chat-signin-notice a[href='#account']"),
});
