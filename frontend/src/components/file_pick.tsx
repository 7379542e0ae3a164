// A file chooser worded in the window's language: the browser's own control
// words its button and its empty state in the engine's language, so the
// control lies invisible over a button of ours, and what was chosen is said
// beside it.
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
  return (
    <span class="file-pick">
      <span class={`file-pick-button${disabled ? " disabled" : ""}`}>
        选择文件…
        {/* The control's own tooltip would say in the engine's words that
            nothing is chosen (its value is cleared after each pick): it
            names what is chosen instead. */}
        <input type="file" accept={accept} multiple={multiple} disabled={disabled} aria-label={label}
               title={chosen || label} onChange={(event) => onPick(event.currentTarget)} />
      </span>
      <span class="file-pick-chosen">{chosen || "未选择文件"}</span>
    </span>
  );
}
