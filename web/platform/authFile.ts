// The auth file: a key-value store file in the application data folder. It holds the
// pending sign-in state, and earlier versions kept the session token in it.
import { exists, readTextFile } from "../foundation/fs";
import { invoke } from "../foundation/ipc";
import { appDataDir, join } from "../foundation/path";

export const AUTH_FILE = "tarsel-auth.json";

let rid: Promise<number> | null = null;

function storeId(): Promise<number> {
  rid ??= invoke<number>("plugin:store|load", {
    path: AUTH_FILE,
    options: { defaults: {}, autoSave: true },
  }).catch((e: unknown) => {
    rid = null;
    throw e;
  });
  return rid;
}

async function onStore<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(`plugin:store|${command}`, { rid: await storeId(), ...args });
}

/** The member's value, or undefined when the file has none. */
export async function getMember(key: string): Promise<unknown> {
  const [value, present] = await onStore<[unknown, boolean]>("get", { key });
  return present ? value : undefined;
}

export async function setMember(key: string, value: unknown): Promise<void> {
  await onStore<null>("set", { key, value });
  await onStore<null>("save");
}

export async function deleteMember(key: string): Promise<void> {
  await onStore<boolean>("delete", { key });
  await onStore<null>("save");
}

/** Reads the file again from disk, over what the store holds. */
export async function reloadFile(): Promise<void> {
  await onStore<null>("reload");
}

/** Whether the file on disk holds anything beyond blank text or "{}". */
export async function fileHasContent(): Promise<boolean> {
  const path = await join(await appDataDir(), AUTH_FILE);
  if (!(await exists(path))) return false;
  const text = (await readTextFile(path)).trim();
  return text !== "" && text !== "{}";
}

/** Test seam: the next use loads the store again. */
export function resetAuthFileForTests(): void {
  rid = null;
}
