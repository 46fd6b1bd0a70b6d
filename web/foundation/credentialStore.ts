// The account's session token in the desktop's credential store, the only place it is kept.
import { invoke } from "./ipc";

/** The stored token, or null when there is none. */
export async function readCredential(): Promise<string | null> {
  const token = await invoke<unknown>("credential_read");
  return typeof token === "string" ? token : null;
}

/** Stores `token`, replacing any token stored before. */
export async function writeCredential(token: string): Promise<void> {
  await invoke<null>("credential_write", { token });
}

/** Removes the stored token; nothing happens when there is none. */
export async function deleteCredential(): Promise<void> {
  await invoke<null>("credential_delete");
}
