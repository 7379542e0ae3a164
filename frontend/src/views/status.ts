// What the back end answers right now: each row shows a real channel's or
// command's answer, or its error text.
import { invoke, invokeChannel } from "../bridge";

interface Probe {
  label: string;
  run: () => Promise<unknown>;
}

const probes: Probe[] = [
  { label: "应用版本 (app:get-version)", run: () => invokeChannel("app:get-version") },
  { label: "设置 (db:get-settings)", run: () => invokeChannel("db:get-settings") },
  { label: "空间 (spaces_list)", run: () => invoke("spaces_list") },
  { label: "日志状态 (logs:get-status)", run: () => invokeChannel("logs:get-status") },
];

function show(value: unknown): string {
  return typeof value === "string" ? value : JSON.stringify(value, null, 2);
}

export function renderStatus(root: HTMLElement): void {
  root.replaceChildren();
  const heading = document.createElement("h2");
  heading.textContent = "状态";
  root.append(heading);
  for (const probe of probes) {
    const row = document.createElement("section");
    row.className = "probe";
    const label = document.createElement("h3");
    label.textContent = probe.label;
    const answer = document.createElement("pre");
    answer.textContent = "…";
    row.append(label, answer);
    root.append(row);
    probe.run().then(
      (value) => { answer.textContent = show(value); },
      (error) => { answer.textContent = show(error); answer.classList.add("error"); },
    );
  }
}
