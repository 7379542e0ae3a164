// The page check `--self-test=voices`: the tab 声音 of 生成 used
// as a person would, with the test's fake voice gateway answering.

// Opens 生成 → 声音, waits for the list with its badges, asks a CosyVoice
// model to speak a system voice (the Chinese refusal shows), records a
// sample with 录制样本 until the clock shows two seconds, stops, waits for
// the clip's player to know its length and keeps it as the sample, whose
// player beside its name knows its length too (without a microphone it
// reads why the button is disabled and takes "sample.wav" of the workspace
// instead), ticks the consent line (开始复刻 enables only then), clones a
// sample outside the workspace (refused at once, in Chinese), then the kept
// sample, follows the job to its end, then speaks a sample with a gateway
// voice and waits for the player to know the spoken clip's length.
pollMs = 25;
if (!bridge) return JSON.stringify({ bridge: false });
if (!(await waitFor(() => !!navLink("生成"), 5000))) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "start" };
const steps = async () => {
  out.step = "open";
  navLink("生成").click();
  await waitFor(() => !!document.querySelector("main .generation-tabs"), 10000);
  await press("声音", document.querySelector("main .generation-tabs"));
  out.listed = await waitFor(() => document.querySelectorAll("main .voices-item").length > 0, 15000);
  const badges = [...document.querySelectorAll("main .voices-badge")].map((b) => b.textContent);
  out.badges = [...new Set(badges)].sort();
  out.voiceCount = document.querySelectorAll("main .voices-item").length;

  out.step = "refusal";
  type("文字", "你好");
  choose("音色", "青涩青年音色（系统）");
  type("朗读模型", "cosyvoice-v3.5-plus");
  await press("朗读");
  await waitFor(() => !!document.querySelector("main .voices-notice-speak.error"), 15000);
  out.refusal = text("main .voices-notice-speak");

  out.step = "record";
  const missing = () => document.querySelector("main .voices-recorder-missing");
  await waitFor(() => !!button("录制样本") && (!button("录制样本").disabled || !!missing()), 10000);
  out.recordDisabled = !button("录制样本") || button("录制样本").disabled;
  if (missing()) {
    out.microphoneMissing = missing().textContent;
    out.recordTitle = button("录制样本").title;
    type("声音样本", "sample.wav");
  } else {
    await press("录制样本");
    out.recording = await waitFor(() => !!button("停止录音"), 10000);
    out.clockRan = await waitFor(() => (text("main .voices-recording-time") || "") >= "00:02", 15000);
    await press("停止录音");
    out.listen = await waitFor(() => {
      const audio = document.querySelector("main audio.voices-recording-player");
      return !!audio && (audio.getAttribute("src") || "").startsWith("blob:");
    }, 15000);
    // The player has read the clip: its length is known.
    const player = document.querySelector("main audio.voices-recording-player");
    await waitFor(() => !!player && (player.readyState >= 1 || !!player.error), 15000);
    out.clipSeconds = player && player.readyState >= 1 ? player.duration : null;
    await press("用作样本");
    // The recording is the sample as a chosen file is: by its name beside the
    // chooser, the path field left for a typed path.
    const sampleBox = () => document.querySelector("main .voices-sample");
    out.kept = await waitFor(() => !!sampleBox() && !!sampleBox().dataset.chosenPath, 10000);
    out.samplePath = sampleBox() ? sampleBox().dataset.chosenPath : null;
    out.sampleChip = text("main .voices-sample .file-pick-chosen");
    out.sampleFieldAfterKeep = field("声音样本").value;
    out.keptNotice = text("main .voices-notice-record");
    // The kept sample is heard beside its name, from the workspace's file.
    const samplePlayer = () => document.querySelector("main .voices-sample audio");
    await waitFor(() => !!samplePlayer() && (samplePlayer().readyState >= 1 || !!samplePlayer().error) &&
      !text("main .voices-sample .asset-player-loading"), 15000);
    const heard = samplePlayer();
    out.samplePlayer = heard ? {
      fromAsset: heard.dataset.asset || null,
      error: heard.error ? heard.error.code : null,
      seconds: heard.readyState >= 1 ? heard.duration : null,
      words: text("main .voices-sample .asset-player-failure"),
      loading: text("main .voices-sample .asset-player-loading"),
    } : null;
    await photo("voices-recording-kept", "main .voices-sample");
  }

  out.step = "clone";
  const keptSample = out.samplePath || "sample.wav";
  type("声音样本", "/etc/hostname");
  // A sample typed in place of the recording: the recording's notice goes.
  await waitFor(() => text("main .voices-notice-record") === null, 5000);
  out.recordNoticeAfterTyped = text("main .voices-notice-record");
  type("名称", "我的声音");
  out.disabledBeforeConsent = button("开始复刻").disabled;
  await photo("voices-notice-after-another-sample", "main .voices-sample");
  const consent = field("我确认已获得该声音本人的授权");
  consent.click();
  await waitFor(() => !button("开始复刻").disabled, 5000);

  // A sample outside the workspace can never be read: the job ends at once,
  // failed, its reason in Chinese where 开始复刻 was pressed.
  out.step = "refused";
  await press("开始复刻");
  await waitFor(() => {
    const job = document.querySelector("main .voices-job");
    return !!job && ["failed", "dead_lettered"].includes(job.dataset.status);
  }, 60000);
  const refusedId = document.querySelector("main .voices-job").dataset.jobId;
  out.refusedStatus = document.querySelector("main .voices-job").dataset.status;
  out.refusedWords = text("main .voices-job .job-failure-words");
  out.refusedHeading = text("main .voices-job .voices-job-heading");

  out.step = "clone";
  type("声音样本", keptSample);
  await waitFor(() => !button("开始复刻").disabled, 5000);
  await press("开始复刻");
  await waitFor(() => {
    const job = document.querySelector("main .voices-job");
    return !!job && job.dataset.jobId !== refusedId;
  }, 10000);
  out.jobShown = await waitFor(() => !!document.querySelector("main .voices-job"), 10000);
  out.cloned = await waitFor(() => {
    const job = document.querySelector("main .voices-job");
    return !!job && job.dataset.status === "completed";
  }, 30000);
  out.jobText = text("main .voices-job");
  // 生成任务 lists the clone by the voice's name as well.
  const clonedId = document.querySelector("main .voices-job") ? document.querySelector("main .voices-job").dataset.jobId : "";
  await press("生成任务", document.querySelector("main .generation-tabs"));
  const clonedRow = () => document.querySelector(`main .media-jobs-row[data-job-id="${clonedId}"]`);
  await waitFor(() => !!clonedRow());
  out.clonedRowTitle = clonedRow() ? text(".media-jobs-title", clonedRow()) : null;
  await press("声音", document.querySelector("main .generation-tabs"));
  await waitFor(() => !!field("朗读模型"));

  out.step = "speak";
  type("朗读模型", "speech-02-hd");
  choose("音色", "旁白男声（网关）");
  await press("朗读");
  out.player = await waitFor(() => {
    const audio = document.querySelector("main audio.voices-player");
    return !!audio && !!audio.getAttribute("src");
  }, 20000);
  // The spoken voice plays from its asset address: the player knows its length.
  const spoken = document.querySelector("main audio.voices-player");
  await waitFor(() => !!spoken && (spoken.readyState >= 1 || !!spoken.error), 15000);
  out.spokenFromAsset = !!spoken && (spoken.dataset.asset || "").startsWith("zarvo-asset://asset/");
  out.spokenSeconds = spoken && spoken.readyState >= 1 ? spoken.duration : null;
  out.step = "done";
};
try {
  await steps();
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
