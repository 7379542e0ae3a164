// The space switcher at the top of the frame: the active space, the list to
// switch to, and forms to create, rename and delete a space (Escape leaves
// a name form as 取消 does). Deleting asks first, since it removes the
// space's folder with everything in it.
import "./space_switcher.css";
import { render } from "preact";
import { useState } from "preact/hooks";
import { useLiveStore } from "../live_store";
import {
  createSpace, deleteSpace, renameSpace, spaceName, spacesStore, startSpaceEvents, switchSpace,
} from "./space_store";

type Mode = { kind: "idle" } | { kind: "create" } | { kind: "rename" } | { kind: "delete" };

function NameForm({ label, initial, onSubmit, onCancel }: {
  label: string; initial: string; onSubmit: (name: string) => void; onCancel: () => void;
}) {
  const [name, setName] = useState(initial);
  return (
    <form class="space-form" onSubmit={(event) => { event.preventDefault(); if (name.trim() !== "") onSubmit(name.trim()); }}>
      {/* Escape leaves the form as 取消 does, whatever was typed. */}
      <input type="text" value={name} placeholder="空间名称" aria-label="空间名称" autoFocus
             onInput={(event) => setName(event.currentTarget.value)}
             onKeyDown={(event) => {
               if (event.key !== "Escape" || event.isComposing) return;
               event.preventDefault();
               onCancel();
             }} />
      <div class="space-actions">
        <button type="submit" disabled={name.trim() === ""}>{label}</button>
        <button type="button" onClick={onCancel}>取消</button>
      </div>
    </form>
  );
}

function SpaceSwitcher() {
  const state = useLiveStore(spacesStore);
  const [mode, setMode] = useState<Mode>({ kind: "idle" });
  const active = state.activeSpaceId;
  const activeName = active === "" ? "" : spaceName(state, active);
  const listed = state.spaces.some((s) => s.id === active);
  const done = (ok: boolean) => { if (ok) setMode({ kind: "idle" }); };
  return (
    <div class="space-switcher">
      <select aria-label="空间" value={active} disabled={state.busy || !state.loaded} title={active}
              onChange={(event) => { const id = event.currentTarget.value; if (id !== active) void switchSpace(id); }}>
        {!listed && active !== "" && <option value={active}>{active}</option>}
        {state.spaces.map((space) => <option key={space.id} value={space.id}>{space.name || space.id}</option>)}
      </select>
      {mode.kind === "idle" && (
        <div class="space-actions">
          <button type="button" disabled={state.busy} onClick={() => setMode({ kind: "create" })}>新建</button>
          <button type="button" disabled={state.busy || !listed} onClick={() => setMode({ kind: "rename" })}>重命名</button>
          <button type="button" disabled={state.busy || !listed || active === "default"}
                  onClick={() => setMode({ kind: "delete" })}>删除</button>
        </div>
      )}
      {mode.kind === "create" && (
        <NameForm label="创建空间" initial="" onCancel={() => setMode({ kind: "idle" })}
                  onSubmit={(name) => void createSpace(name).then(done)} />
      )}
      {mode.kind === "rename" && (
        <NameForm label="保存名称" initial={activeName} onCancel={() => setMode({ kind: "idle" })}
                  onSubmit={(name) => void renameSpace(active, name).then(done)} />
      )}
      {mode.kind === "delete" && (
        <div class="space-confirm">
          <p>删除空间“{activeName}”及其文件夹中的全部内容？此操作无法撤销。</p>
          <div class="space-actions">
            <button type="button" class="danger" disabled={state.busy}
                    onClick={() => void deleteSpace(active).then(done)}>确认删除</button>
            <button type="button" onClick={() => setMode({ kind: "idle" })}>取消</button>
          </div>
        </div>
      )}
      {state.error && <p class="error space-error">{state.error}</p>}
    </div>
  );
}

// Mounts the switcher into the frame's navigation for the page's life.
export function mountSpaceSwitcher(host: HTMLElement): void {
  startSpaceEvents();
  render(<SpaceSwitcher />, host);
}
