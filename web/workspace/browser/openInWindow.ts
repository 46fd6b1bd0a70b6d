// Pages that refuse to be framed get a web-view window of their own, or the user's browser.
import { openUrl } from "../../foundation/opener";
import { createWebviewWindow } from "../../foundation/webviewWindow";

export const BROWSER_WINDOW_SIZE = { width: 1200, height: 800 } as const;

/** Unique per press: the view's reload counter and the time. */
export function browserWindowLabel(reloadTick: number, now: number): string {
  return `browser-${reloadTick}-${now}`;
}

/**
 * Opens `address` in a new window titled with it; when the window cannot be made, in the
 * system's default browser. Never rejects: there is nothing further to fall back to.
 */
export async function openInWindow(address: string, reloadTick: number,
  now = Date.now()): Promise<void> {
  try {
    await createWebviewWindow(browserWindowLabel(reloadTick, now),
      { url: address, title: address, ...BROWSER_WINDOW_SIZE });
  } catch {
    await openUrl(address).catch(() => {});
  }
}
