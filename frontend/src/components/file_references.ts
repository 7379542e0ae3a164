// Finds the file references a tool call names, so the view can offer a file
// panel for each: the path members of its input and of its result (the
// result's text when it is a JSON object, its `data` and `result` members
// too), and the virtual paths and asset URLs written anywhere in its text.

// The members under which tools name the file they read or wrote.
const pathKeys = ["filePath", "newPath", "path", "projectPath", "contentPath"];

// Virtual resource paths of the workspace folders, and the window's asset
// URLs. Chinese text puts no space after a path, so its punctuation ends one.
const referencePattern =
  /(?:(?:workspace|knowledge|media|cover|torvane|manuscripts):\/\/|zarvo-asset:\/\/asset\/)[^\s"'<>`()[\]{}，。；：！？、（）【】「」『』《》]*/gi;

// Sentence marks right after a reference in running text end the sentence,
// not the name.
const trailingMarks = /[.,;:!?]+$/;

// More than this many makes the panel list noise rather than help.
const limit = 8;
const longest = 4096;

function objectOf(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function pathMembers(value: unknown, found: string[], depth = 0): void {
  const object = objectOf(value);
  if (!object || depth > 2) return;
  for (const key of pathKeys) {
    const member = object[key];
    if (typeof member === "string") found.push(member);
  }
  pathMembers(object.data, found, depth + 1);
  pathMembers(object.result, found, depth + 1);
}

function parsedObject(text: string): unknown {
  if (!text.trimStart().startsWith("{")) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function writtenReferences(text: string, found: string[]): void {
  for (const match of text.matchAll(referencePattern)) found.push(match[0].replace(trailingMarks, ""));
}

// The distinct references of one tool call, in the order found, at most eight.
export function fileReferencesOf(input: unknown, output?: string): string[] {
  const found: string[] = [];
  pathMembers(input, found);
  if (output !== undefined) {
    pathMembers(parsedObject(output), found);
    writtenReferences(output, found);
  }
  const distinct: string[] = [];
  for (const raw of found) {
    // A model's stray quotes or backslashes around a path are not part of it.
    const reference = raw.trim().replace(/^["'\\]+|["'\\]+$/g, "");
    if (reference === "" || reference.length > longest || /[\r\n]/.test(reference)) continue;
    if (/^[a-z][a-z0-9+.-]*:\/\/$/i.test(reference)) continue;
    if (!distinct.includes(reference)) distinct.push(reference);
    if (distinct.length === limit) break;
  }
  return distinct;
}
