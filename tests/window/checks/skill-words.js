// The page check `--self-test=skill-words`: member and built-in skills as a
// person reads them.

// Opens "智囊团" and makes two members from the template "content-editor";
// reads the members' names and 智囊团's words; then reads 技能's rows: each
// member skill's name and description, each built-in skill's name and its
// marks; opens a member skill and 漫步选题 and reads what each pane says
// of where the skill applies, its tools and when it is active. Prints what
// it saw.
if (!bridge) return JSON.stringify({ bridge: false });
pressLimitMs = 15000;
await waitFor(() => !!navLink("智囊团"), 5000);
if (!navLink("智囊团")) return JSON.stringify({ bridge: true, views: false });
const out = { bridge: true, views: true, step: "members" };
try {
  navLink("智囊团").click();
  const template = () => document.querySelector('[data-template="content-editor"]');
  await waitFor(() => !!template(), 15000);
  const rows = () => [...document.querySelectorAll(".advisor-row")];
  for (let n = 1; n <= 2; ++n) {
    await press("用此模板创建", template());
    await waitFor(() => rows().length === n, 15000);
  }
  await waitFor(() => rows().every((row) => /已就绪/.test(row.textContent)), 20000);
  out.members = rows().map((row) => text(".advisor-name", row));
  out.advisorsWords = document.querySelector("main").textContent;
  await photo("advisors-two-members", "main .advisors-list");

  out.step = "skills";
  navLink("技能").click();
  const skillRows = () => [...document.querySelectorAll(".skill-row")];
  await waitFor(() => skillRows().filter((row) => row.dataset.skill.startsWith("member-")).length === 2, 15000);
  const read = (row) => ({
    skill: row.dataset.skill,
    name: text(".skill-name", row),
    description: text(".skill-description", row),
    marks: [...row.querySelectorAll(".skill-mark, .skill-scope")].map((e) => e.textContent),
  });
  out.memberSkills = skillRows().filter((row) => row.dataset.skill.startsWith("member-")).map(read);
  out.builtinSkills = skillRows().filter((row) => row.querySelector(".skill-mark") && /内置/.test(row.textContent)).map(read);
  await photo("skills-member-and-builtin", "main .skill-row");

  out.step = "details";
  const pane = async (row) => {
    row.querySelector(".skill-open").click();
    await waitFor(() => text(".skill-details h3") === text(".skill-name", row), 5000);
    return {
      name: text(".skill-details h3"),
      settings: [...document.querySelectorAll(".skill-details .skill-metadata li")].map((li) => li.textContent),
      words: [...document.querySelectorAll(".skill-details > p, .skill-details li")].map((e) => e.textContent).join("\n"),
    };
  };
  out.memberPane = await pane(skillRows().find((row) => row.dataset.skill.startsWith("member-")));
  await photo("skills-member-details", "main .skill-details");
  out.wanderPane = await pane(skillRows().find((row) => row.dataset.skill === "wander-synthesis"));
  out.step = "done";
} catch (error) {
  out.error = String(error);
}
return JSON.stringify(out);
