// The small state holder behind each live view: it outlives the view, so an
// event that arrives while another view is open still changes what the view
// shows when it comes back; components follow it through `useLiveStore`.
import { useEffect, useState } from "preact/hooks";

export interface LiveStore<T> {
  get(): T;
  update(change: (state: T) => T): void;
  subscribe(listener: (state: T) => void): () => void;
}

export function liveStore<T>(initial: T): LiveStore<T> {
  let state = initial;
  const listeners = new Set<(state: T) => void>();
  return {
    get: () => state,
    update(change) {
      state = change(state);
      for (const listener of Array.from(listeners)) listener(state);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useLiveStore<T>(store: LiveStore<T>): T {
  const [current, setCurrent] = useState(store.get());
  useEffect(() => {
    setCurrent(store.get());
    return store.subscribe(setCurrent);
  }, [store]);
  return current;
}
