// The page as the back end first answers it, after a start whose state took
// long to build: how long before that the page had finished loading, and
// what the calls it made meanwhile answered once the state was there (the
// space switcher's list and the active space), and whether the switcher took
// the list the page's first script asked for (then no longer held for it).
if (!bridge) return JSON.stringify({ bridge: false });
const loaded = performance.getEntriesByType("navigation")[0];
const out = {
  bridge: true,
  views: !!document.querySelector("nav"),
  loadedBeforeMs: loaded ? Math.round(performance.now() - loaded.loadEventEnd) : null,
};
const switcher = () => document.querySelector(".space-switcher select");
await waitFor(() => !!switcher() && !switcher().disabled, 10000);
out.space = switcher() ? switcher().value : null;
out.options = switcher() ? [...switcher().options].map((option) => option.textContent) : [];
out.firstListingTaken = window.__zarvoFirstSpaces === undefined;
return JSON.stringify(out);
