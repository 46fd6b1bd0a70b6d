// What the account connection needs from the native side: the credential-store item that
// holds the session token, the URLs opened with the application's scheme, and the
// system browser. Kept in one place so tests replace it whole.
import { invoke, listen } from "../foundation/ipc";
import { createWebviewWindow } from "../foundation/webviewWindow";

export async function readCredential(): Promise<string | null> {
  const value = await invoke<unknown>("credential_read");
  return typeof value === "string" ? value : null;
}

export async function writeCredential(token: string): Promise<void> {
  await invoke<null>("credential_write", { token });
}

export async function deleteCredential(): Promise<void> {
  await invoke<null>("credential_delete");
}

/** The URLs that launched the application, or null. */
export async function getCurrent(): Promise<string[] | null> {
  const urls = await invoke<unknown>("plugin:deep-link|get_current");
  return Array.isArray(urls) ? urls.filter((u): u is string => typeof u === "string") : null;
}

/** Calls `handler` with each batch of URLs opened while the application runs. */
export async function onOpenUrl(handler: (urls: string[]) => void): Promise<() => void> {
  return listen<unknown>("deep-link://new-url", (urls) => {
    if (Array.isArray(urls)) handler(urls.filter((u): u is string => typeof u === "string"));
  });
}

/** Opens `url` in the system browser. */
export async function openInBrowser(url: string): Promise<void> {
  await invoke<null>("plugin:shell|open", { path: url });
}

let popOuts = 0;

/** Opens `url` in a window of the application's own web view. */
export async function openInWebViewWindow(url: string): Promise<void> {
  popOuts += 1;
  await createWebviewWindow(`tarsel-signin-${Date.now().toString(36)}-${popOuts}`, {
    url,
    title: "Tarsel",
  });
}
