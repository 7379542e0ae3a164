// The page check `--self-test=voices-unset-model`: a clone asked for while
// the settings name no voice clone model, as a person would meet it.

// Opens 生成 → 声音, takes "sample.wav" of the workspace as the sample,
// ticks the consent line and presses 开始复刻: the job fails at once (never
// waiting to try again), saying in Chinese what is missing and where to set
// it, the back end's text behind 详情. Then fills 设置's 语音合成模型 and
// 声音复刻模型, saves, and clones again, followed to its end.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("生成"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "open", sawRetrying: false };
const openVoices = async () => {
  navLink("生成").click();
  await waitFor(() => !!document.querySelector("main .generation-tabs"), 10000);
  await press("声音", document.querySelector("main .generation-tabs"));
  await waitFor(() => !!field("声音样本"), 10000);
};
const job = () => document.querySelector("main .voices-job");
try {
  await openVoices();
  out.step = "clone";
  type("声音样本", "sample.wav");
  type("名称", "我的声音");
  field("我确认已获得该声音本人的授权").click();
  await waitFor(() => !!button("开始复刻") && !button("开始复刻").disabled, 5000);
  await press("开始复刻");
  await waitFor(() => {
    if (job() && /失败后重试中/.test(job().textContent)) out.sawRetrying = true;
    return !!job() && ["failed", "dead_lettered"].includes(job().dataset.status);
  }, 15000);
  const failedId = job() ? job().dataset.jobId : null;
  out.status = job() ? job().dataset.status : null;
  out.words = text("main .voices-job .job-failure-words");
  out.detail = text("main .voices-job details pre");
  await photo("voices-clone-model-missing", "main .voices-job");

  out.step = "settings";
  navLink("设置").click();
  await waitFor(() => !!document.querySelector('main input[name="voice_clone_model"]'), 10000);
  const box = (name) => document.querySelector(`main input[name="${name}"]`);
  out.settingsOffersCloneModel = !!box("voice_clone_model");
  out.cloneModelLabel = box("voice_clone_model") ? box("voice_clone_model").closest("label").querySelector("span").textContent : null;
  box("voice_tts_model").value = "speech-02-hd";
  box("voice_clone_model").value = "speech-02-voice-clone";
  await photo("settings-voice-models", 'main input[name="voice_clone_model"]');
  button("保存").click();
  await waitFor(() => text("main > p.muted") === "已保存" || [...document.querySelectorAll("main p")].some((p) => p.textContent === "已保存"), 10000);
  out.saved = [...document.querySelectorAll("main p")].some((p) => p.textContent === "已保存");

  out.step = "again";
  await openVoices();
  if (!field("我确认已获得该声音本人的授权").checked) field("我确认已获得该声音本人的授权").click();
  await waitFor(() => !!button("开始复刻") && !button("开始复刻").disabled, 5000);
  await press("开始复刻");
  await waitFor(() => !!job() && job().dataset.jobId !== failedId, 10000);
  out.cloned = await waitFor(() => !!job() && job().dataset.status === "completed", 30000);
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
