// A media job's failure where a person meets it (生成, 声音, 生成任务): the
// reason in their words after the view's lead, what the runtime or the
// provider said behind 详情.
import { jobFailureWords } from "./media_job_words";
import "./job_failure.css";

export function JobFailure({ lead, text, className }: { lead: string; text: string; className?: string }) {
  const { words, raw } = jobFailureWords(text);
  return (
    <div class={`job-failure error${className ? ` ${className}` : ""}`}>
      <span class="job-failure-words">{lead}{words}</span>
      {raw && (
        <details class="job-failure-detail" onClick={(event) => event.stopPropagation()}>
          <summary>详情</summary>
          <pre>{raw}</pre>
        </details>
      )}
    </div>
  );
}
