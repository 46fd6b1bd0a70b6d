// Watches one folder's `.tarsel/mail/outbox` and hands every Markdown file in it to a reader.
// A file is deleted once read; one that cannot be read stays for the next change.
import { mkdir, readDir, readTextFile, remove, watch, type Unwatch } from "../../foundation/fs";
import { OUTBOX_FOLDER } from "./mailText";
import { isOutboxFileName } from "./outbox";

export const OUTBOX_DEBOUNCE_MS = 400;

export type OutboxReader = (folder: string, text: string, fileName: string) => Promise<unknown>;

/** Starts watching; resolves to the function that stops it. Never rejects. */
export async function watchOutbox(folder: string, read: OutboxReader): Promise<Unwatch> {
  const outbox = `${folder === "/" ? "" : folder}/${OUTBOX_FOLDER}`;
  const inProgress = new Set<string>();
  let stopped = false;

  const take = async (name: string) => {
    const path = `${outbox}/${name}`;
    try {
      const text = await readTextFile(path);
      await read(folder, text, name);
      await remove(path);
    } catch {
      // Unreadable, or the reader failed: the file waits for the next change.
    } finally {
      inProgress.delete(name);
    }
  };

  const scan = async () => {
    if (stopped) return;
    try {
      const entries = await readDir(outbox);
      const files = entries.filter((e) => e.isFile && isOutboxFileName(e.name) && !inProgress.has(e.name));
      // Marked all at once: a scan that starts meanwhile leaves them to this one.
      for (const entry of files) inProgress.add(entry.name);
      for (const entry of files) await take(entry.name);
    } catch {
      // The folder went away; the next change or start makes it again.
    }
  };

  try {
    await mkdir(outbox, { recursive: true });
    const unwatch = await watch(outbox, () => void scan(), { delayMs: OUTBOX_DEBOUNCE_MS });
    void scan();
    return async () => {
      stopped = true;
      await unwatch();
    };
  } catch (error) {
    console.error("[mail] cannot watch the outbox at", folder, error);
    return async () => {
      stopped = true;
    };
  }
}
