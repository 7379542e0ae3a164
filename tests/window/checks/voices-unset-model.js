// The page check `--self-test=voices-unset-model`: a clone asked for while
// the settings name neither voice model, as a person would meet it.

// Opens 生成 → 声音, takes "sample.wav" of the workspace as the sample,
// ticks the consent line and presses 开始复刻: the job fails at once (never
// waiting to try again), saying in one sentence every model it lacks and
// where to set it, the back end's text behind 详情. Then types 设置's
// 语音合成模型: a speech model that decides the clone model shows that model
// in 声音复刻模型, not open to typing and saying which speech model chose it;
// saves and clones again, followed to its end. Last, a speech model that
// decides nothing: 声音复刻模型 is typed, saved and kept.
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
  const typeBox = (name, value) => {
    box(name).value = value;
    box(name).dispatchEvent(new Event("input", { bubbles: true }));
  };
  const cloneRow = () => box("voice_clone_model").closest("label");
  const cloneState = () => ({
    value: box("voice_clone_model").value,
    typable: !box("voice_clone_model").readOnly && !box("voice_clone_model").disabled,
    note: text(".settings-derived", cloneRow()),
  });
  const savedLine = () => [...document.querySelectorAll("main p")].map((p) => p.textContent).find((t) => /保存/.test(t)) || null;
  const save = async () => {
    const before = box("voice_clone_model");
    [...document.querySelectorAll("main p")].forEach((p) => { if (/保存/.test(p.textContent)) p.textContent = ""; });
    button("保存").click();
    // The line says how the save went, and the form is drawn again from
    // what was stored.
    await waitFor(() => !!savedLine() && savedLine() !== "保存中…" && !!box("voice_clone_model") && box("voice_clone_model") !== before, 10000);
    return savedLine();
  };
  out.settingsOffersCloneModel = !!box("voice_clone_model");
  out.cloneModelLabel = cloneRow() ? cloneRow().querySelector("span").textContent : null;
  typeBox("voice_tts_model", "speech-02-hd");
  out.decided = cloneState();
  await photo("settings-voice-models", 'main input[name="voice_clone_model"]');
  out.savedLine = await save();
  out.saved = out.savedLine === "已保存";
  out.decidedAfterSave = cloneState();
  await waitFor(() => !!document.querySelector("main .probe-routes"), 10000);
  out.routeUses = [...document.querySelectorAll("main .probe-routes tr td:first-child")].map((td) => td.textContent);
  await photo("settings-voice-routes", "main .probe-routes");

  out.step = "again";
  await openVoices();
  if (!field("我确认已获得该声音本人的授权").checked) field("我确认已获得该声音本人的授权").click();
  await waitFor(() => !!button("开始复刻") && !button("开始复刻").disabled, 5000);
  await press("开始复刻");
  await waitFor(() => !!job() && job().dataset.jobId !== failedId, 10000);
  out.cloned = await waitFor(() => !!job() && job().dataset.status === "completed", 30000);

  out.step = "typed";
  navLink("设置").click();
  await waitFor(() => !!box("voice_clone_model"), 10000);
  typeBox("voice_tts_model", "my-tts");
  out.undecided = cloneState();
  typeBox("voice_clone_model", "my-clone-model");
  out.typedSavedLine = await save();
  out.typedAfterSave = cloneState();
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
