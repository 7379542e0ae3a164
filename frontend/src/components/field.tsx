// A form field with its visible name above it: the name a person reads and
// the control it names, one label element so a click on the name focuses
// the control.
import type { ComponentChildren } from "preact";

export function Field({ label, children, wide }: { label: string; children: ComponentChildren; wide?: boolean }) {
  return (
    <label class={`field${wide ? " field-wide" : ""}`}>
      <span class="field-label">{label}</span>
      {children}
    </label>
  );
}
