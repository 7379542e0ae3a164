// The task list as a tree: each task followed by the child tasks it spawned
// (a subagent's task names its parent), any depth, in the list's own order.
// Children whose parent is no listed task (a routed chat query's children
// name its chat session) follow one line naming that parent.
export interface TreeTask {
  id: string;
  parentTaskId: string;
}

export type TreeEntry<T> = { task: T; depth: number } | { parentId: string; depth: 0 };

export function taskTree<T extends TreeTask>(tasks: T[]): TreeEntry<T>[] {
  const listed = new Set(tasks.map((task) => task.id));
  const children = new Map<string, T[]>();
  for (const task of tasks) {
    if (task.parentTaskId === "" || task.parentTaskId === task.id) continue;
    children.set(task.parentTaskId, [...(children.get(task.parentTaskId) ?? []), task]);
  }
  const out: TreeEntry<T>[] = [];
  const placed = new Set<string>();
  const place = (task: T, depth: number) => {
    if (placed.has(task.id)) return;
    placed.add(task.id);
    out.push({ task, depth });
    for (const child of children.get(task.id) ?? []) place(child, depth + 1);
  };
  const named = new Set<string>();
  for (const task of tasks) {
    const parent = task.parentTaskId;
    if (parent === "" || parent === task.id) {
      place(task, 0);
    } else if (!listed.has(parent) && !named.has(parent)) {
      named.add(parent);
      out.push({ parentId: parent, depth: 0 });
      for (const child of children.get(parent) ?? []) place(child, 1);
    }
  }
  // A loop of parents that never reaches a root still shows its tasks.
  for (const task of tasks) place(task, 0);
  return out;
}
