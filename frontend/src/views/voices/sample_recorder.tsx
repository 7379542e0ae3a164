// 录制样本 in the clone form: record from the microphone with the time
// running, stop, listen, then keep the clip as the form's sample. Without a
// microphone the button stays disabled and says why.
import { useEffect, useState } from "preact/hooks";
import { useLiveStore } from "../live_store";
import {
  checkMicrophone, discardSampleRecording, keepSampleRecording, sampleRecordingStore, startSampleRecording,
  stopSampleRecording,
} from "./sample_recording";

function clock(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${String(Math.floor(seconds / 60)).padStart(2, "0")}:${String(seconds % 60).padStart(2, "0")}`;
}

function Elapsed({ since }: { since: number }) {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 200);
    return () => window.clearInterval(timer);
  }, [since]);
  return <span class="voices-recording-time" aria-label="已录制时长">{clock(now - since)}</span>;
}

export function SampleRecorder({ onKept }: { onKept: (path: string) => void }) {
  const state = useLiveStore(sampleRecordingStore);
  useEffect(() => {
    void checkMicrophone();
    return () => void discardSampleRecording();
  }, []);
  const missing = state.microphone !== null && !state.microphone.available ? state.microphone.message : null;
  const running = state.phase === "recording" || state.phase === "stopping";
  const keep = async () => {
    const path = await keepSampleRecording();
    if (path !== null) onKept(path);
  };
  return (
    <div class="voices-recorder" data-phase={state.phase}>
      <div class="voices-recorder-row">
        {running ? <>
          <span class="voices-recording-dot" aria-hidden="true" />
          <span>正在录音</span>
          <Elapsed since={state.startedAt} />
          <button type="button" class="danger" disabled={state.phase === "stopping"}
                  onClick={() => void stopSampleRecording()}>停止录音</button>
        </> : (
          <button type="button" disabled={state.microphone === null || missing !== null || state.phase !== "idle"}
                  title={missing ?? undefined} onClick={() => void startSampleRecording()}>
            {state.phase === "starting" ? "正在打开麦克风…" : "录制样本"}
          </button>
        )}
        {missing !== null && <span class="voices-recorder-missing muted">{missing}</span>}
      </div>
      {state.clip && (
        <div class="voices-recorder-row">
          <audio class="voices-recording-player" controls src={state.clip.url} />
          <span class="muted">{clock(state.clip.durationMs)}</span>
          <button type="button" disabled={state.phase === "saving"} onClick={() => void keep()}>用作样本</button>
          <button type="button" disabled={state.phase === "saving"} onClick={() => void startSampleRecording()}>重新录制</button>
          <button type="button" disabled={state.phase === "saving"} onClick={() => void discardSampleRecording()}>放弃</button>
        </div>
      )}
      {state.notice && <p class={`voices-notice-record ${state.notice.error ? "error" : "muted"}`}>{state.notice.text}</p>}
    </div>
  );
}
