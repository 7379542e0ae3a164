// The page check `--self-test=kept-forms`: the forms of 生成 left half
// filled and found again as they were.

// Fills 新建生成 (描述, 数量 and a 参考图 picked by chooser), opens the tab
// 生成任务 and comes back, then opens 对话 and comes back through the
// sidebar, reading the form each time; then fills 声音's clone form (a
// sample picked by chooser, 名称, the consent ticked) and its 试听 text,
// opens 新建生成 and comes back, then 对话 and back again, reading both
// forms each time.
// with: chooser_helpers.js
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("生成"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "fill" };
const tab = (title) => press(title, document.querySelector("main .generation-tabs"));
const value = (label) => (field(label) ? field(label).value : null);
const lines = () => document.querySelectorAll("main .generation-chosen li").length;
const generationForm = () => ({
  prompt: value("描述"), count: value("数量"), references: lines(),
  chosen: text("main .generation-references .file-pick-chosen"),
});
const cloneForm = () => ({
  sample: ((document.querySelector("main .voices-sample") || { dataset: {} }).dataset.chosenPath || "").split("/").pop(),
  chosen: text("main .voices-sample .file-pick-chosen"),
  name: value("名称"), consent: field("我确认已获得该声音本人的授权") ? field("我确认已获得该声音本人的授权").checked : null,
  speak: value("文字"),
});
const backThroughSidebar = async (ready) => {
  navLink("对话").click();
  await waitFor(() => !!document.querySelector("main .chat"), 10000);
  navLink("生成").click();
  await waitFor(ready, 10000);
};
const steps = async () => {
  navLink("生成").click();
  await waitFor(() => !!field("描述") && !!field("选择参考图"), 10000);
  type("描述", "山间的小屋");
  choose("数量", "3");
  const canvas = document.createElement("canvas");
  canvas.width = 8; canvas.height = 6;
  canvas.getContext("2d").fillRect(0, 0, 8, 6);
  const picture = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
  pick("选择参考图", [new File([picture], "cabin.png", { type: "image/png" })]);
  await waitFor(() => lines() === 1, 15000);
  out.generationFilled = generationForm();

  out.step = "generation-tabs";
  await tab("生成任务");
  await waitFor(() => !field("描述"), 10000);
  await tab("新建生成");
  await waitFor(() => !!field("描述"), 10000);
  out.generationAfterTab = generationForm();

  out.step = "generation-views";
  await backThroughSidebar(() => !!field("描述"));
  out.generationAfterView = generationForm();

  out.step = "voices";
  await tab("声音");
  await waitFor(() => !!field("选择声音样本"), 10000);
  const wav = new Uint8Array(64);
  wav.set([82, 73, 70, 70], 0);
  wav.set([87, 65, 86, 69], 8);
  pick("选择声音样本", [new File([wav], "voice.wav", { type: "audio/wav" })]);
  await waitFor(() => cloneForm().sample !== "", 15000);
  type("名称", "我的声音");
  const consent = field("我确认已获得该声音本人的授权");
  if (consent) consent.click();
  type("文字", "你好，这是试听。");
  await waitFor(() => cloneForm().consent === true, 5000);
  out.cloneFilled = cloneForm();

  out.step = "voices-tabs";
  await tab("新建生成");
  await waitFor(() => !!field("描述"), 10000);
  await tab("声音");
  await waitFor(() => !!field("声音样本"), 10000);
  out.cloneAfterTab = cloneForm();

  out.step = "voices-views";
  await backThroughSidebar(() => !!field("描述"));
  await tab("声音");
  await waitFor(() => !!field("声音样本"), 10000);
  out.cloneAfterView = cloneForm();
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
