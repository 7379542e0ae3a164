// A media job's failure where a person meets it (生成, 声音, 生成任务): the
// reason in their words after the view's lead, what the runtime or the
// provider said behind 详情 (where the view shows it once: `detail`).
import { jobFailureWords } from "./media_job_words";
import "./job_failure.css";

export function JobFailure({ lead, text, className, detail = true }: {
  lead: string; text: string; className?: string; detail?: boolean;
}) {
  const { words, raw } = jobFailureWords(text);
  return (
    <div class={`job-failure error${className ? ` ${className}` : ""}`}>
      <span class="job-failure-words">{lead}{words}</span>
      {raw && detail && (
        <details class="job-failure-detail" onClick={(event) => event.stopPropagation()}>
          <summary>详情</summary>
          <pre>{raw}</pre>
        </details>
      )}
    </div>
  );
}

// A refusal kept as a form's notice, with the view's Chinese lead before the
// back end's text ("无法生成：…"): the lead, then the reason in the person's
// words, the back end's text behind 详情.
export function FailureNotice({ text, className }: { text: string; className?: string }) {
  const lead = text.match(/^[\u4e00-\u9fff]+：/u)?.[0] ?? "";
  return <JobFailure lead={lead} text={text.slice(lead.length)} className={className} />;
}

// What a job that waits to try again after a failure says beside its state:
// the reason without the words asking the person to try again, as the app
// does that itself.
export function RetryNote({ text, className }: { text: string; className?: string }) {
  const reason = jobFailureWords(text).words.replace(/，(请[^，]*)?重试$/u, "");
  return <p class={`muted job-retry${className ? ` ${className}` : ""}`}>上次失败：{reason}，稍后自动重试</p>;
}
