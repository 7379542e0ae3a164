// The spaces as the frame's switcher shows them: the list, the active space,
// and the five channels that change them. Every change, whoever made it,
// comes back as "space:changed", after which the list is read again.
import { listen } from "../../bridge";
import { callChannel, channelAnswer, members, textOf } from "../channel_call";
import { liveStore } from "../live_store";

export interface Space {
  id: string;
  name: string;
}

export interface SpacesState {
  spaces: Space[];
  activeSpaceId: string;
  loaded: boolean;
  busy: boolean;
  error: string | null;
}

export const spacesStore = liveStore<SpacesState>({
  spaces: [], activeSpaceId: "", loaded: false, busy: false, error: null,
});

let listening = false;

function readSpaces(answer: unknown): Pick<SpacesState, "spaces" | "activeSpaceId"> {
  const body = members(answer);
  const list = Array.isArray(body.spaces) ? body.spaces : [];
  const spaces = list.map(members).filter((s) => typeof s.id === "string")
    .map((s) => ({ id: s.id as string, name: textOf(s.name) }));
  return { spaces, activeSpaceId: textOf(body.activeSpaceId) };
}

// The listing the page's first script asked for before this bundle ran
// (public/first-call.js), taken once: every later listing asks afresh.
function firstListing(): Promise<unknown> | undefined {
  const first = window.__zarvoFirstSpaces;
  window.__zarvoFirstSpaces = undefined;
  return first;
}

// `failure`: the text of a change that did not go through, which stays shown
// over the fresh list.
export async function loadSpaces(failure: string | null = null): Promise<void> {
  try {
    const first = firstListing();
    const answer = await (first ? channelAnswer(first) : callChannel("spaces:list"));
    spacesStore.update((s) => ({ ...s, ...readSpaces(answer), loaded: true, error: failure }));
  } catch (error) {
    spacesStore.update((s) => ({ ...s, loaded: true, error: failure ?? (error as string) }));
  }
}

export function startSpaceEvents(): void {
  if (listening) return;
  listening = true;
  listen("space:changed", () => void loadSpaces());
  void loadSpaces();
}

// Runs one change; the answer says whether it went through. The list is read
// again either way, since a failed call may still have changed something.
async function change(channel: string, payload: unknown): Promise<boolean> {
  spacesStore.update((s) => ({ ...s, busy: true, error: null }));
  let failure: string | null = null;
  try {
    await callChannel(channel, payload);
  } catch (error) {
    failure = error as string;
  }
  await loadSpaces(failure);
  spacesStore.update((s) => ({ ...s, busy: false }));
  return failure === null;
}

export const createSpace = (name: string) => change("spaces:create", { name });
export const renameSpace = (id: string, name: string) => change("spaces:rename", { id, name });
export const switchSpace = (id: string) => change("spaces:switch", { spaceId: id });
export const deleteSpace = (id: string) => change("spaces:delete", { id });

export function spaceName(state: SpacesState, id: string): string {
  const space = state.spaces.find((s) => s.id === id);
  return space && space.name !== "" ? space.name : id;
}
