// What the checks that go to another space and back share
// (`member-skills-spaces`, `skills-no-bubblewrap`): the sidebar's space
// switcher used as a person would, and the space changes the app told once
// `followSpaceChanges()` was called.
const switcher = () => document.querySelector(".space-switcher select");
const changed = [];
const followSpaceChanges = () => bridge.listen("space:changed", (payload) => changed.push(payload));
const spaceButton = (label) => [...document.querySelectorAll(".space-switcher button")].find((b) => b.textContent === label);
// The sidebar's 新建 → 创建空间 named `name`; true once the app has entered it
// (the `count`th space change told).
const createSpaceNamed = async (name, count) => {
  await waitFor(() => !!spaceButton("新建") && !spaceButton("新建").disabled, 15000);
  if (!spaceButton("新建")) return false;
  spaceButton("新建").click();
  await waitFor(() => !!document.querySelector('.space-switcher input[aria-label="空间名称"]'), 5000);
  const nameBox = document.querySelector('.space-switcher input[aria-label="空间名称"]');
  if (!nameBox) return false;
  nameBox.value = name;
  nameBox.dispatchEvent(new Event("input", { bubbles: true }));
  await waitFor(() => !!spaceButton("创建空间") && !spaceButton("创建空间").disabled, 5000);
  if (spaceButton("创建空间")) spaceButton("创建空间").click();
  return waitFor(() => changed.length >= count && !!switcher() && switcher().value !== "default" && !switcher().disabled, 15000);
};
// Back to 默认空间 with the switcher; true once the app has entered it (the
// `count`th space change told).
const backToDefaultSpace = async (count) => {
  if (switcher()) {
    switcher().value = "default";
    switcher().dispatchEvent(new Event("change", { bubbles: true }));
  }
  return waitFor(() => changed.length >= count && !!switcher() && switcher().value === "default" && !switcher().disabled, 15000);
};
