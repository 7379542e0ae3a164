// How a document source's name is shown. A source registered through a
// folder dialog is stored as "<folder> · <space id>"; a person knows the
// space by its name, so the view puts the space's name in the id's place.
// The stored name itself stays as it is.
import { spaceName, type SpacesState } from "../spaces/space_store";

export function shownSourceName(name: string, spaces: SpacesState): string {
  const cut = name.lastIndexOf(" · ");
  if (cut < 0) return name;
  const id = name.slice(cut + 3);
  if (!spaces.spaces.some((space) => space.id === id)) return name;
  return `${name.slice(0, cut)} · ${spaceName(spaces, id)}`;
}
