// The page check `--self-test=media-players-say`: what 媒体库's players say
// of what they cannot do yet, as a person would see it.

// Holds the page's reads of the asset address (a slow disk, a busy
// machine), opens 媒体库 and reads the recording's player while its bytes
// are held back; lets them through and reads it once it knows its length
// and, where the test gave the window a sound server, once it plays; then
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
  if (playing && player(audioId)) {
    const audio = player(audioId);
    audio.muted = true;
    const started = await audio.play().then(() => true, () => false);
    out.played = started && (await waitFor(() => audio.currentTime > 0.2 && !loadingOf(audioId), 10000));
    out.loadingWhilePlaying = loadingOf(audioId);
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
