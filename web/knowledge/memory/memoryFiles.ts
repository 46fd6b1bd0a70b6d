// The memory folder on disk: reading every note in it and writing a new one.
import { mkdir } from "../../foundation/fs";
import { joinPath, pathExists, readDir, readTextFile, writeTextFile } from "../../workspace/files/fileSystem";
import {
  MEMORY_FOLDER,
  NOTE_EXTENSION,
  freeNoteId,
  noteFileText,
  noteSlug,
  parseMemoryNote,
  utcDate,
  type MemoryNote,
} from "./notes";

export const memoryFolder = (workingFolder: string): string => joinPath(workingFolder, MEMORY_FOLDER);

/**
 * The notes directly in the memory folder, in listing order. A missing or unreadable folder
 * gives none, and a file that cannot be read is left out: the graph shows what it can.
 */
export async function loadMemoryNotes(workingFolder: string): Promise<MemoryNote[]> {
  let entries;
  try {
    entries = await readDir(memoryFolder(workingFolder));
  } catch {
    return [];
  }
  const files = entries.filter((entry) => !entry.isDir && entry.name.endsWith(NOTE_EXTENSION));
  const notes = await Promise.all(
    files.map((file) =>
      readTextFile(file.path).then(
        (text) => parseMemoryNote(file.path, text),
        () => null,
      ),
    ),
  );
  return notes.filter((note): note is MemoryNote => note !== null);
}

/** Writes a new note under a free file name made from its title, and returns it as read back. */
export async function createMemoryNote(
  workingFolder: string,
  title: string,
  content: string,
  tags: readonly string[],
  nowMs: number = Date.now(),
): Promise<MemoryNote> {
  const folder = memoryFolder(workingFolder);
  if (!(await pathExists(folder))) await mkdir(folder, { recursive: true });
  const fileFor = (id: string) => joinPath(folder, `${id}${NOTE_EXTENSION}`);
  const id = await freeNoteId(noteSlug(title, nowMs), (candidate) => pathExists(fileFor(candidate)));
  const text = noteFileText({ title, content, tags, id, date: utcDate(nowMs) });
  const path = fileFor(id);
  await writeTextFile(path, text);
  return parseMemoryNote(path, text);
}
