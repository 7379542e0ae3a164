// The sidebar's one entry for making media: 新建生成 (the prompt form),
// 生成任务 (the media jobs' list) and 声音 (the voices), each a tab, the
// second opened with the address "#generation/jobs", the third with
// "#generation/voices".
import { element } from "../dom";
import { renderMediaJobs } from "../media_jobs/media_jobs_view";
import { renderVoices } from "../voices/voices_view";
import { renderGeneration } from "./generation_view";
import "./generation_tabs.css";

const tabs = [
  { id: "form", title: "新建生成", render: renderGeneration },
  { id: "jobs", title: "生成任务", render: renderMediaJobs },
  { id: "voices", title: "声音", render: renderVoices },
];

export function renderGenerationViews(root: HTMLElement): () => void {
  const bar = element("div");
  bar.className = "generation-tabs";
  bar.setAttribute("role", "tablist");
  const body = element("div");
  root.replaceChildren(bar, body);
  let leave: (() => void) | null = null;
  const buttons = tabs.map((tab) => {
    const button = element("button", tab.title);
    button.type = "button";
    button.setAttribute("role", "tab");
    button.addEventListener("click", () => open(tab.id));
    bar.append(button);
    return button;
  });
  const open = (id: string) => {
    const index = Math.max(0, tabs.findIndex((tab) => tab.id === id));
    buttons.forEach((button, i) => button.classList.toggle("active", i === index));
    history.replaceState(null, "", index === 0 ? "#generation" : `#generation/${tabs[index].id}`);
    if (leave) leave();
    leave = tabs[index].render(body);
  };
  const asked = tabs.find((tab) => location.hash === `#generation/${tab.id}`);
  open(asked ? asked.id : "form");
  return () => {
    if (leave) leave();
  };
}
