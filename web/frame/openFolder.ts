// Folders handed over by the native side ("open this folder"): heard from the very start of
// the page and held until the application is ready to open them.
import { listen, OPEN_FOLDER_EVENT } from "../foundation/ipc";

type FolderHandler = (folder: string) => void;

let handler: FolderHandler | null = null;
const waiting: string[] = [];

/** The folder an event payload names, or null for anything but a non-empty string. */
export function folderFromPayload(payload: unknown): string | null {
  return typeof payload === "string" && payload !== "" ? payload : null;
}

function receive(payload: unknown): void {
  const folder = folderFromPayload(payload);
  if (folder === null) return;
  if (handler === null) waiting.push(folder);
  else handler(folder);
}

/** Starts listening; call before telling the native side the page is ready. */
export function startOpenFolderEvents(): () => void {
  return listen<unknown>(OPEN_FOLDER_EVENT, receive);
}

/**
 * Installs the one handler, handing it every folder that arrived before it. The returned
 * function removes it again (only if it is still the current one).
 */
export function onOpenFolder(next: FolderHandler): () => void {
  handler = next;
  for (const folder of waiting.splice(0)) next(folder);
  return () => {
    if (handler === next) handler = null;
  };
}
