// A file chooser worded in the window's language: a button of ours opens the
// browser's own control, which stays out of sight (it would word its button
// and its empty state in the engine's language, and its tip, under the
// pointer, would cover what is listed below), and what was chosen is said
// beside it.
import { useRef } from "preact/hooks";
import "./file_pick.css";

export function FilePick({ label, accept, multiple, disabled, chosen, onPick }: {
  label: string;
  accept: string;
  multiple?: boolean;
  disabled?: boolean;
  // What is chosen now, in words; empty when nothing is.
  chosen?: string;
  onPick: (input: HTMLInputElement) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <span class="file-pick">
      <button type="button" class={`file-pick-button${disabled ? " disabled" : ""}`} disabled={disabled}
              onClick={() => input.current?.click()}>
        选择文件…
      </button>
      <input ref={input} type="file" class="file-pick-input" accept={accept} multiple={multiple} disabled={disabled}
             aria-label={label} tabIndex={-1} onChange={(event) => onPick(event.currentTarget)} />
      <span class="file-pick-chosen">{chosen || "未选择文件"}</span>
    </span>
  );
}
