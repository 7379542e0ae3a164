// The home of the first run started again: still signed in, the session
// listed and opened again with its messages as they were saved (the stopped
// reply marked as stopped), its citation opening the quote, its tool cards
// rebuilt, and the command's chat with the run's output. Prints what it
// showed.
// with: new_user_helpers.js
const steps = async () => {
  out.step = "reopen";
  await waitFor(() => !!document.querySelector(".chat-composer"), 10000);
  out.signInNotice = await waitFor(() => !!document.querySelector(".chat-signin-notice"));
  const row = () => [...document.querySelectorAll(".chat-session-open")].find((b) => b.title === setup.session);
  out.listed = await waitFor(() => !!row(), 10000);
  if (row()) row().click();
  out.opened = await waitFor(() => activeSession() === setup.session && replies().length > 0, 10000);
  out.userMessages = userMessages();
  out.replies = replies().map(replyText);
  out.headingAgain = text(".markdown h2", replies()[0]);
  out.notices = [...document.querySelectorAll(".chat-transcript .chat-notice")].map((n) => n.textContent);
  out.lastKinds = lastKinds();
  out.stoppedText = replies().length ? replies()[replies().length - 1].textContent : null;
  // The cited anchor still opens its quote.
  const answer = replies().find((r) => r.textContent.includes(setup.knowledgeReply));
  const citation = answer ? answer.querySelector(".chat-citation") : null;
  out.citation = citation ? citation.textContent : null;
  if (citation) citation.click();
  await waitFor(() => !!answer && !!answer.querySelector(".chat-quote-text, .chat-quote-error"), 10000);
  out.quote = answer ? text(".chat-quote-text", answer) : null;
  // The session's tool cards are rebuilt from what was stored.
  out.cardHeads = toolCards().map((c) => text(".chat-tool-head", c));
  out.cardAnswers = toolCards().map((c) => text(".chat-tool-answer", c));

  // The command's chat shows its run with the output it had.
  out.step = "command again";
  const commandRow = () => [...document.querySelectorAll(".chat-session-open")].find((b) => b.title === setup.commandSession);
  await waitFor(() => !!commandRow(), 10000);
  if (commandRow()) commandRow().click();
  const shellCard = () => document.querySelector("main .chat-transcript .chat-shell");
  out.commandOpened = await waitFor(() => activeSession() === setup.commandSession && !!shellCard(), 10000);
  // The card first shows the stored answer (the wait for approval), then the
  // run the approval started, once the view has read it.
  await waitFor(() => !!shellCard() && !!shellCard().querySelector(".chat-shell-output"), 10000);
  out.commandStatus = shellCard() ? text(".chat-shell-status", shellCard()) : null;
  out.commandOutput = shellCard() ? text(".chat-shell-output", shellCard()) : null;
  out.step = "done";
};
await Promise.race([steps(), sleep(60000)]);
return JSON.stringify(out);
