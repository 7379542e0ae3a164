// A form's draft of a value the store holds. The draft starts from the
// store's value and keeps what the person types until that value (or what it
// belongs to) changes, when it starts again from the new value. The choice is
// made while rendering, so text typed right after the form appears is never
// overwritten by a reset that lands a frame later.
import { useState } from "preact/hooks";
import { liveStore, useLiveStore, type LiveStore } from "./live_store";

export type DraftSetter<T> = (next: T | ((current: T) => T)) => void;

function sameIdentity(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, i) => Object.is(value, b[i]));
}

// `identity` names what the draft belongs to (by default the value itself):
// a draft is dropped only when one of those changes.
export function useDraft<T>(source: T, identity: readonly unknown[] = [source]): [T, DraftSetter<T>] {
  const [held, setHeld] = useState({ identity, value: source });
  const current = sameIdentity(held.identity, identity) ? held.value : source;
  const setDraft: DraftSetter<T> = (next) =>
    setHeld((before) => {
      const base = sameIdentity(before.identity, identity) ? before.value : source;
      const value = typeof next === "function" ? (next as (current: T) => T)(base) : next;
      return { identity, value };
    });
  return [current, setDraft];
}

// A form's fields that outlive its view: held beside the view's store, so a
// person who leaves for another tab or view and comes back finds the form as
// they left it. The fields go only when the form is cleared (`clear`).
export interface KeptDraft<T> {
  store: LiveStore<T>;
  clear(): void;
}

export function keptDraft<T>(empty: T): KeptDraft<T> {
  const store = liveStore(empty);
  return { store, clear: () => store.update(() => empty) };
}

export function useKeptDraft<T>(kept: KeptDraft<T>): [T, DraftSetter<T>] {
  const value = useLiveStore(kept.store);
  const setDraft: DraftSetter<T> = (next) =>
    kept.store.update((current) => (typeof next === "function" ? (next as (current: T) => T)(current) : next));
  return [value, setDraft];
}
