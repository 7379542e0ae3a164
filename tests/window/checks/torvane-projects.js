// The page check `--self-test=torvane-projects`: the Torvane view's
// 项目 tab used as a person would, on a content project the store holds.

// The project's agent outputs show; a script draft is saved and listed; one
// learning candidate is accepted and one rejected; the four exports and the
// rough cut each list the files they wrote, and the review report's Markdown
// opens in the file panel; 编排 shows a goal's plan with its team, and
// 确认创建团队 creates the run. Prints what each step showed.
if (!bridge) return JSON.stringify({ bridge: false });
await waitFor(() => !!navLink("Torvane"));
const views = !!navLink("Torvane");
const projects = {};
if (views) {
  navLink("Torvane").click();
  await press("项目", document.querySelector(".torvane-tabs"));
  await waitFor(() => document.querySelectorAll(".torvane-outputs [data-role]").length > 0);
  projects.roles = [...document.querySelectorAll(".torvane-outputs [data-role]")].map((li) => li.dataset.role);

  choose("分段", "script");
  await waitFor(() => field("草稿内容") && field("草稿内容").dataset.section === "script");
  type("草稿内容", "  窗口里写的脚本  ");
  await press("保存草稿");
  await waitFor(() => !!document.querySelector('.torvane-draft-list [data-section="script"]'));
  projects.draft = text('.torvane-draft-list [data-section="script"] span');
  projects.draftNotice = text(".torvane-drafts .torvane-notice");

  const candidate = (id) => document.querySelector(`[data-candidate="${id}"]`);
  await press("采纳", candidate("c1"));
  await waitFor(() => text(".torvane-candidate-status", candidate("c1")) === "已采纳");
  projects.accepted = text(".torvane-candidate-status", candidate("c1"));
  projects.candidatesNotice = text(".torvane-candidates .torvane-notice");
  await press("拒绝", candidate("c2"));
  await waitFor(() => text(".torvane-candidate-status", candidate("c2")) === "已拒绝");
  projects.rejected = text(".torvane-candidate-status", candidate("c2"));

  const exportsBox = () => document.querySelector(".torvane-exports");
  const failed = () => !!document.querySelector(".torvane-exports .torvane-notice.error");
  projects.exports = {};
  for (const label of ["导出审稿报告", "导出发布包", "导出小红书包", "导出媒体计划", "渲染粗剪"]) {
    await press(label, exportsBox());
    await waitFor(() => !!document.querySelector(`[data-export="${label}"]`) || failed());
    projects.exports[label] = [...document.querySelectorAll(`[data-export="${label}"] .torvane-path`)].map((b) => b.textContent);
  }
  projects.exportsNotice = text(".torvane-exports .torvane-notice");
  const markdown = [...document.querySelectorAll('[data-export="导出审稿报告"] .torvane-path')]
    .find((b) => b.textContent.endsWith("review-report.md"));
  if (markdown) markdown.click();
  await waitFor(() => !!document.querySelector(".torvane-exports .file-panel-text"));
  projects.panelTitle = text(".torvane-exports .file-panel-title");
  projects.panelText = text(".torvane-exports .file-panel-text");

  type("编排目标", "小红书图文，介绍手冲咖啡");
  await press("生成计划");
  await waitFor(() => document.querySelectorAll(".torvane-team-plan [data-member]").length > 0);
  projects.members = [...document.querySelectorAll(".torvane-team-plan [data-member]")].map((li) => li.dataset.member);
  projects.steps = document.querySelectorAll(".torvane-team-plan [data-step]").length;
  await press("确认创建团队");
  await waitFor(() => !!document.querySelector(".torvane-created"));
  projects.created = [...document.querySelectorAll(".torvane-created dd")].map((dd) => dd.textContent);
  projects.orchestrationNotice = text(".torvane-orchestration .torvane-notice");
}
return JSON.stringify({ bridge: true, views, projects });
