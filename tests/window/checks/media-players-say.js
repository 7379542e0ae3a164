// The page check `--self-test=media-players-say`: what 媒体库's players say
// of what they cannot do yet, as a person would see it.

// Holds the page's reads of the asset address (a slow disk, a busy
// machine), opens 媒体库 and reads the recording's player while its bytes
// are held back; lets them through and reads it once it knows its length;
// presses play with its time held still and reads it after the player says
// it plays, then, where the test gave the window a sound server, once its
// time moves; then
// reads the words beside each video it cannot play: an MP4 (H.264) this
// machine has no decoder for, and bytes that are no video at all.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("媒体库"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };

const held = [];
let holding = true;
const pageFetch = window.fetch.bind(window);
window.fetch = (input, init) => {
  const address = typeof input === "string" ? input : input.url;
  if (!holding || !address.startsWith("zarvo-asset://asset/")) return pageFetch(input, init);
  return new Promise((resolve, reject) => held.push(() => pageFetch(input, init).then(resolve, reject)));
};
const release = () => {
  holding = false;
  held.splice(0).forEach((go) => go());
};

const steps = async () => {
  out.step = "library";
  navLink("媒体库").click();
  const item = (id) => document.querySelector(`main .media-item[data-asset-id="${id}"]`);
  const player = (id) => item(id) && item(id).querySelector("audio, video");
  await waitFor(() => !!player(audioId) && undecodedIds.every((id) => !!player(id)) && held.length >= 1 + undecodedIds.length, 10000);
  out.held = held.length;
  out.whileHeld = {
    loading: item(audioId) ? text(".asset-player-loading", item(audioId)) : null,
    failure: item(audioId) ? text(".asset-player-failure", item(audioId)) : null,
    state: player(audioId) ? player(audioId).dataset.state : null,
  };
  await photo("media-player-loading", item(audioId));

  out.step = "released";
  release();
  const loadingOf = (id) => (item(id) ? text(".asset-player-loading", item(id)) : null);
  out.loaded = await waitFor(() => !!player(audioId) && player(audioId).readyState >= 1 && !loadingOf(audioId), 15000);
  out.afterLoad = { loading: loadingOf(audioId), ready: player(audioId) ? player(audioId).readyState : null };

  // The first play, its time held where it stands (a rate of 0, as a busy
  // machine's sound that has not started): the player says 正在载入 from the
  // press, past its "playing", until the time moves.
  out.step = "first-play";
  if (player(audioId)) {
    const audio = player(audioId);
    audio.muted = true;
    audio.playbackRate = 0;
    let playingSeen = false;
    audio.addEventListener("playing", () => { playingSeen = true; }, { once: true });
    const pressed = audio.play().then(() => true, () => false);
    const firstLoading = await waitFor(() => !audio.paused && loadingOf(audioId) === "正在载入");
    await waitFor(() => playingSeen);
    // The page drawn once more after its "playing".
    await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn, 0)));
    out.firstPlay = {
      loadingAtPress: firstLoading, playingSeen, at: audio.currentTime, paused: audio.paused,
      loadingAfterPlaying: loadingOf(audioId),
    };
    await photo("media-player-first-play", item(audioId));
    // The time let go: once it moves the words go.
    audio.playbackRate = 1;
    if (playing) {
      const started = await pressed;
      out.played = started && (await waitFor(() => audio.currentTime > 0.2 && !loadingOf(audioId)));
      out.loadingWhilePlaying = loadingOf(audioId);
    }
    audio.pause();
  }

  out.step = "undecodable";
  const failureOf = (id) => (item(id) ? text(".asset-player-failure", item(id)) : null);
  await waitFor(() => undecodedIds.every((id) => !!failureOf(id)), 20000);
  out.undecoded = {};
  for (const id of undecodedIds) {
    out.undecoded[id] = {
      error: player(id) && player(id).error ? player(id).error.code : null,
      failure: failureOf(id),
      loading: loadingOf(id),
    };
  }
  await photo("media-player-missing-decoder", item(undecodedIds[0]));
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
release();
return JSON.stringify(out);
