// What the file tree's context menu does on disk. Each action either succeeds or throws a
// message meant for the user; "nothing to do" resolves false.
import { useEditorStore } from "../editor/editorStore";
import { type FileEntry, joinPath, makeDir, parentPath, pathExists, removePath, renamePath, writeTextFile } from "./fileSystem";

export type NameFormKind = "new-file" | "new-folder" | "rename";

export class TreeActionError extends Error {
  override name = "TreeActionError";
}

/** The folder new items go into: the clicked folder, or the clicked file's own folder. */
export const targetFolder = (entry: FileEntry): string => (entry.isDir ? entry.path : parentPath(entry.path));

/** The folder to list again after a change to `entry`. */
export const affectedFolder = (entry: FileEntry): string => (entry.isDir ? entry.path : parentPath(entry.path));

// A name is one entry of the folder: with a separator or as "." / ".." it would reach
// another folder, which a rename must never do.
function checkName(name: string): void {
  if (/[\\/]/.test(name) || name === "." || name === "..") {
    throw new TreeActionError(`"${name}" is not a file name.`);
  }
}

/** Runs a name form's commit; false when the name is blank. */
export async function commitName(kind: NameFormKind, entry: FileEntry, typed: string): Promise<boolean> {
  const name = typed.trim();
  if (name === "") return false;
  checkName(name);
  const folder = kind === "rename" ? parentPath(entry.path) : targetFolder(entry);
  const target = joinPath(folder, name);
  // A rename that changes only letter case names the same file on case-blind disks.
  const sameEntry = kind === "rename" && target.toLowerCase() === entry.path.toLowerCase();
  if (!sameEntry && (await pathExists(target))) throw new TreeActionError(`${name} already exists`);
  if (kind === "new-file") await writeTextFile(target, "");
  else if (kind === "new-folder") await makeDir(target);
  else if (target !== entry.path) {
    await renamePath(entry.path, target);
    // Open files go with it: a later save must not bring back the old name.
    useEditorStore.getState().followRename(entry.path, target);
  }
  return true;
}

export const deleteEntry = (entry: FileEntry): Promise<void> => removePath(entry.path);

export const deleteQuestion = (entry: FileEntry): string =>
  entry.isDir
    ? "This folder and everything inside it is deleted from disk. There is no undo."
    : "This file is deleted from disk. There is no undo.";
