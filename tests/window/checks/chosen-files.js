// The page check `--self-test=chosen-files`: files a person picks from
// anywhere with the forms' file choosers (生成 → 参考图, 声音 → 声音样本) and
// the clone's 主体 picked by name.

// Makes a subject "小杯子" through the subjects channel, opens 生成 and picks
// the same picture "cup.png" twice with 选择参考图 (each copy fills a line of
// the chosen pictures, shown by name), opens 声音 and picks "sample.wav" with
// 选择声音样本 (named beside the chooser, the typed field left empty), reads
// the 主体 picker's choices and picks "小杯子".
// with: chooser_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("生成"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "subject" };
const made = await settle(bridge.invoke("ipc_invoke", { channel: "subjects:create", payload: { name: "小杯子" } }));
out.subjectMade = made.ok ? true : made.error;
const canvas = document.createElement("canvas");
canvas.width = 8; canvas.height = 6;
canvas.getContext("2d").fillRect(0, 0, 8, 6);
const picture = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
out.pictureBytes = picture.size;
// The pictures chosen: their paths in the workspace (kept out of sight), and
// the names they are shown by.
const lines = () => [...document.querySelectorAll("main .generation-chosen li")].map((li) => li.dataset.path);
const names = () => [...document.querySelectorAll("main .generation-chosen li span")].map((span) => span.textContent);

out.step = "references";
navLink("生成").click();
await waitFor(() => !!field("选择参考图"), 10000);
out.referenceChooser = pick("选择参考图", [new File([picture], "cup.png", { type: "image/png" })]);
await waitFor(() => lines().length === 1, 15000);
out.referencesAfterOne = lines();
pick("选择参考图", [new File([picture], "cup.png", { type: "image/png" })]);
await waitFor(() => lines().length === 2, 15000);
out.references = lines();
out.referenceNames = names();
await photo("generation-references", "main .generation-chosen");
out.referencesTyped = field("参考图").value;
out.referencesChosen = text("main .generation-references .file-pick-chosen");
// Under the pointer on 选择文件… nothing carries a tip that would cover the
// chips below it; a click there opens the chooser (its click is watched
// here instead of opening the system's dialog).
const chooserButton = document.querySelector("main .generation-references .file-pick-button");
if (chooserButton) {
  const box = chooserButton.getBoundingClientRect();
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  out.referencesTipUnderPointer = hit && hit.closest("[title]") ? hit.closest("[title]").title : null;
  const input = field("选择参考图");
  let opened = false;
  const click = input.click;
  input.click = () => { opened = true; };
  hit.click();
  input.click = click;
  out.referencesChooserOpened = opened;
}
out.referenceError = text("main .generation > .error");

out.step = "sample";
await press("声音", document.querySelector("main .generation-tabs"));
await waitFor(() => !!field("选择声音样本"), 10000);
const wav = new Uint8Array(64);
wav.set([82, 73, 70, 70], 0);
wav.set([87, 65, 86, 69], 8);
out.sampleBytes = wav.length;
out.sampleChooser = pick("选择声音样本", [new File([wav], "sample.wav", { type: "audio/wav" })]);
const chosenSample = () => (document.querySelector("main .voices-sample") || { dataset: {} }).dataset.chosenPath || "";
await waitFor(() => chosenSample() !== "", 15000);
out.samplePath = chosenSample();
out.sampleTyped = field("声音样本") ? field("声音样本").value : null;
out.sampleChosen = text("main .voices-sample .file-pick-chosen");
await photo("voices-sample", "main .voices-sample");

out.step = "subject-picker";
const picker = field("主体");
const choices = () => (picker && picker.options ? [...picker.options].map((o) => o.textContent) : []);
await waitFor(() => choices().includes("小杯子"), 15000);
out.subjectPicker = picker ? picker.tagName : null;
out.subjectChoices = choices();
out.subjectPicked = choose("主体", "小杯子");
out.subjectValueIsId = picker ? picker.value !== "" && picker.value !== "小杯子" : null;
out.step = "done";
return JSON.stringify(out);
