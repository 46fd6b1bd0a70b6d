// When the native core reports the window focused again, the keyboard goes back to the active
// terminal unless the user had focused something else (a field, the editor).
import { listen, WINDOW_REFOCUSED_EVENT } from "../../foundation/ipc";
import { recordForensics } from "./forensics";
import { focusPane } from "./paneChannels";

let holders = 0;
let unlisten: (() => void) | null = null;
let activePane: () => string | null = () => null;

/** Whether the focus may be moved to the active terminal. */
export function mayRefocus(focused: Element | null, body: Element | null): boolean {
  return focused === null || focused === body || focused.closest(".xterm") !== null;
}

function refocused(): void {
  recordForensics({ kind: "window-refocused" });
  const frame = globalThis.requestAnimationFrame ?? ((run: () => void) => setTimeout(run, 16));
  frame(() => {
    if (!mayRefocus(document.activeElement, document.body)) return;
    const paneId = activePane();
    if (paneId) focusPane(paneId);
  });
}

/** Listens while at least one terminal pane is mounted; returns the release function. */
export function holdWindowRefocus(activePaneId: () => string | null): () => void {
  activePane = activePaneId;
  holders += 1;
  if (holders === 1) unlisten = listen(WINDOW_REFOCUSED_EVENT, refocused);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holders -= 1;
    if (holders === 0) {
      unlisten?.();
      unlisten = null;
    }
  };
}
