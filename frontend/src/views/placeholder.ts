// A view whose channels are not built yet says so instead of pretending.
export function renderPlaceholder(root: HTMLElement, title: string): void {
  root.replaceChildren();
  const heading = document.createElement("h2");
  heading.textContent = title;
  const note = document.createElement("p");
  note.className = "muted";
  note.textContent = "此视图尚未构建。";
  root.append(heading, note);
}
