// Links in terminal output open in the desktop's browser. Only web links: a terminal shows
// whatever a program prints, and other schemes (file:, custom handlers) could start things
// the user never meant to.
import type { ILinkHandler } from "@xterm/xterm";

import { errorMessage } from "../../foundation/ipc";
import { openUrl } from "../../foundation/opener";

/** The link as the opener should get it, or null when it is not an http or https URL. */
export function webLink(text: string): string | null {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return null;
  }
  return (url.protocol === "http:" || url.protocol === "https:") && url.host !== ""
    ? url.href
    : null;
}

/** Opens a link clicked in a terminal; anything but a web link is refused with a log line. */
export function openTerminalLink(text: string, open: (url: string) => Promise<void> = openUrl): void {
  const url = webLink(text);
  if (url === null) {
    console.warn(`[TERM] not opening ${JSON.stringify(text.slice(0, 200))}: only web links open`);
    return;
  }
  open(url).catch((err: unknown) => {
    console.error(`[TERM] could not open ${url}: ${errorMessage(err)}`);
  });
}

/**
 * For links a program marks itself (OSC 8). Without it the terminal component asks with a
 * browser dialog and opens a window, which the application refuses, so nothing opened.
 */
export const terminalLinkHandler: ILinkHandler = {
  activate: (_event, text) => openTerminalLink(text),
  allowNonHttpProtocols: false,
};
