// What the account connection needs from the native side: the credential-store item that
// holds the session token, the URLs opened with the application's scheme, and the
// system browser. Kept in one place so tests replace it whole.
import { invoke } from "../foundation/ipc";
import { createWebviewWindow } from "../foundation/webviewWindow";

export { deleteCredential, readCredential, writeCredential } from "../foundation/credentialStore";
export { getCurrent, onOpenUrl } from "../foundation/deepLink";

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
