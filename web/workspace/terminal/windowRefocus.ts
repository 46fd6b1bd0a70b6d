// When the native core reports the window focused again, the keyboard goes back to the active
// terminal unless the user had focused something else (a field, the editor).
import { listen, WINDOW_REFOCUSED_EVENT } from "../../foundation/ipc";
import type { Forensics } from "./forensics";
import type { PaneChannels } from "./paneChannels";

/** Whether the focus may be moved to the active terminal. */
export function mayRefocus(focused: Element | null, body: Element | null): boolean {
  return focused === null || focused === body || focused.closest(".xterm") !== null;
}

export class WindowRefocus {
  private holders = 0;
  private unlisten: (() => void) | null = null;
  private activePane: () => string | null = () => null;

  constructor(
    private readonly channels: PaneChannels,
    private readonly forensics: Forensics,
  ) {}

  /** Listens while at least one terminal pane is mounted; returns the release function. */
  hold(activePaneId: () => string | null): () => void {
    this.activePane = activePaneId;
    this.holders += 1;
    if (this.holders === 1) this.unlisten = listen(WINDOW_REFOCUSED_EVENT, this.refocused);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holders -= 1;
      if (this.holders === 0) {
        this.unlisten?.();
        this.unlisten = null;
      }
    };
  }

  private readonly refocused = (): void => {
    this.forensics.record({ kind: "window-refocused" });
    const frame = globalThis.requestAnimationFrame ?? ((run: () => void) => setTimeout(run, 16));
    frame(() => {
      if (!mayRefocus(document.activeElement, document.body)) return;
      const paneId = this.activePane();
      if (paneId) this.channels.focus(paneId);
    });
  };
}
