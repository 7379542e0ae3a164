// The page check `--self-test=media-playback`: recordings and videos of the
// workspace played where the window shows them, as a person would.

// Opens 媒体库 and, for each prepared asset, reads what stands in its
// preview's place and its player: whether it knows the file's length
// (readyState, duration), goes where it is sought to and, where the test
// gave the window a sound server, plays on from there; then the same of
// the players of 生成 → 生成任务's finished jobs; then opens the chat
// session "媒体播放", sends a message, opens the file its tool card names
// and reads that card's player.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("媒体库"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };

// What a player made of its file: its length known, and where it went when
// sought to the middle of it.
const played = async (player) => {
  if (!player) return null;
  await waitFor(() => player.readyState >= 1 || !!player.error, 15000);
  const seen = {
    ready: player.readyState,
    error: player.error ? player.error.code : null,
    duration: Number.isFinite(player.duration) ? Math.round(player.duration * 10) / 10 : null,
    fromAsset: (player.dataset.asset || "").startsWith("zarvo-asset://asset/"),
  };
  if (player.readyState >= 1 && Number.isFinite(player.duration)) {
    const sought = await new Promise((resolve) => {
      const done = () => resolve(true);
      player.addEventListener("seeked", done, { once: true });
      setTimeout(() => resolve(false), 5000);
      player.currentTime = 1.5;
    });
    seen.seeked = sought;
    seen.at = Math.round(player.currentTime * 10) / 10;
    if (playing) {
      // Played (quietly) from there: the time moves on.
      player.muted = true;
      const started = await player.play().then(() => true, () => false);
      seen.advanced = started && (await waitFor(() => player.currentTime > seen.at + 0.2, 5000));
      player.pause();
    }
  }
  return seen;
};

const steps = async () => {
  out.step = "library";
  navLink("媒体库").click();
  await waitFor(() => document.querySelectorAll("main .media-item").length >= assetIds.length, 10000);
  out.library = {};
  const players = () => [...document.querySelectorAll("main .media-item audio, main .media-item video")];
  await waitFor(() => players().length >= assetIds.length && players().every((p) => p.readyState >= 1 || !!p.error), 15000);
  await photo("media-library-players", "main .media-item");
  for (const id of assetIds) {
    const item = document.querySelector(`main .media-item[data-asset-id="${id}"]`);
    if (!item) continue;
    await waitFor(() => !!item.querySelector("audio, video"), 3000);
    out.library[id] = {
      shown: text(".subjects-preview", item),
      player: await played(item.querySelector("audio, video")),
    };
  }

  out.step = "jobs";
  navLink("生成").click();
  await press("生成任务", document.querySelector("main .generation-tabs"));
  const row = (id) => document.querySelector(`main .media-jobs-row[data-job-id="${id}"]`);
  await waitFor(() => jobIds.every((id) => !!row(id)), 10000);
  out.jobs = {};
  const jobPlayers = () => jobIds.map((id) => row(id) && row(id).querySelector("audio, video"));
  await waitFor(() => jobPlayers().every((p) => !!p && (p.readyState >= 1 || !!p.error)), 15000);
  await photo("media-jobs-players", row(jobIds[0]));
  for (const id of jobIds) {
    await waitFor(() => !!row(id) && !!row(id).querySelector("audio, video"), 5000);
    out.jobs[id] = await played(row(id) ? row(id).querySelector("audio, video") : null);
  }

  out.step = "chat";
  navLink("对话").click();
  const session = () => document.querySelector(".chat-sessions li button[data-session-id='s-playback']");
  await waitFor(() => !!session(), 10000);
  if (session()) session().click();
  await waitFor(() => !!document.querySelector(".chat-composer textarea"), 10000);
  await sleep(200);
  const box = document.querySelector(".chat-composer textarea");
  box.value = "看看这段视频";
  box.dispatchEvent(new Event("input", { bubbles: true }));
  await press("发送", document.querySelector(".chat-composer"));
  const reference = () => document.querySelector(".chat-tool .file-reference");
  await waitFor(() => !!reference(), 20000);
  out.reference = reference() ? reference().title : null;
  if (reference()) reference().click();
  const cardPlayer = () => document.querySelector(".file-panel .file-panel-player");
  await waitFor(() => !!cardPlayer() && (cardPlayer().readyState >= 1 || !!cardPlayer().error), 15000);
  await photo("chat-card-player", ".file-panel");
  out.card = await played(cardPlayer());
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
