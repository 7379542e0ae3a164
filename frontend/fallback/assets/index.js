// Shown when the program was built without the npm front-end build.
const root = document.getElementById("root");
root.innerHTML = "<h1>Ovanta</h1><p>界面未构建：本程序构建时未包含前端（ZARVO_BUILD_FRONTEND=OFF）。</p><p id=\"version\"></p>";
if (window.__zarvo) {
  window.__zarvo
    .invoke("ipc_invoke", { channel: "app:get-version" })
    .then((v) => { document.getElementById("version").textContent = "版本 " + JSON.stringify(v); })
    .catch((e) => { document.getElementById("version").textContent = String(e); });
}
