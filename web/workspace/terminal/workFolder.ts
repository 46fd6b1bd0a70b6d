// Files the application drops for agents to read (pasted screenshots, mail, hand-off briefs)
// go into the working folder's `.tarsel` folder, else into the home folder's.
import { exists, mkdir, writeFile, writeTextFile } from "../../foundation/fs";
import { homeDir } from "../../foundation/path";

export interface SavedFile {
  path: string;
  /** The working folder could not take it (or none was given): it went to ~/.tarsel. */
  usedFallback: boolean;
}

export const WORK_DIR = ".tarsel";
/** Keeps the folder's content out of the project's commits. */
const GITIGNORE_TEXT = "*\n";

/** "/"-joined; the base loses trailing separators. */
function joinUnder(base: string, ...parts: string[]): string {
  const root = base.length > 1 ? base.replace(/\/+$/, "") : base;
  return [root === "/" ? "" : root, ...parts].join("/");
}

/** The name's parts; a name that could leave the `.tarsel` folder is refused. */
function nameParts(name: string): string[] {
  const parts = typeof name === "string" ? name.split("/") : [];
  const bad =
    parts.length === 0 ||
    parts.some((p) => p === "" || p === "." || p === ".." || /[\\\u0000-\u001f\u007f]/.test(p));
  if (bad) {
    throw new Error(`The file name "${String(name)}" cannot be used in the ${WORK_DIR} folder.`);
  }
  return parts;
}

async function writeInto(
  base: string,
  parts: string[],
  data: string | Uint8Array,
  gitignore: boolean,
): Promise<string> {
  const folder = joinUnder(base, WORK_DIR);
  const path = joinUnder(folder, ...parts);
  await mkdir(joinUnder(folder, ...parts.slice(0, -1)), { recursive: true });
  if (gitignore) {
    const ignore = joinUnder(folder, ".gitignore");
    if (!(await exists(ignore))) await writeTextFile(ignore, GITIGNORE_TEXT);
  }
  if (typeof data === "string") await writeTextFile(path, data);
  else await writeFile(path, data);
  return path;
}

/**
 * Writes `name` (which may hold sub-folders: "mail/inbox/a.md") into `<workFolder>/.tarsel`,
 * giving that folder a `.gitignore` of "*". When there is no working folder or anything
 * fails there, writes into `~/.tarsel` instead; a failure there reaches the caller.
 */
export async function saveIntoWorkFolder(
  name: string,
  data: string | Uint8Array,
  workFolder?: string | null,
): Promise<SavedFile> {
  const parts = nameParts(name);
  if (typeof workFolder === "string" && workFolder.trim() !== "") {
    try {
      return { path: await writeInto(workFolder, parts, data, true), usedFallback: false };
    } catch {
      // Missing, read-only or outside the allowed folders: the home folder takes it.
    }
  }
  const home = await homeDir();
  return { path: await writeInto(home, parts, data, false), usedFallback: true };
}

const MAX_TYPED_LINE = 300;

/**
 * Whether a line can be typed into an agent's prompt as is: 1 to 300 characters, one line,
 * no at sign (file mentions), no leading "/", "!" or "#" (commands, shell escapes, memory
 * notes in agent CLIs), and no control characters (a terminal reads those as keys).
 */
export function isSafeTypedLine(text: string): boolean {
  if (typeof text !== "string") return false;
  const length = [...text].length;
  if (length < 1 || length > MAX_TYPED_LINE) return false;
  if (/[\u0000-\u001f\u007f-\u009f\u2028\u2029@]/.test(text)) return false;
  return !/^\s*[/!#]/.test(text);
}
