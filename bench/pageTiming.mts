// Timing input in the real application against what the page draws, on one wall clock: an
// xdotool that runs commands as they arrive (no process start in the measured path), and a
// page-side observer that stamps the first frame whose first terminal shows a text.
import { type ChildProcess, spawn } from "node:child_process";

import type { Browser } from "../e2e/support/app.ts";

export const wallNow = () => performance.timeOrigin + performance.now();

/** One xdotool for the whole run; each line written is one command, run on arrival. */
export function keyboard(): { send(command: string): number; close(): void } {
  const child: ChildProcess = spawn("xdotool", ["-"], { stdio: ["pipe", "ignore", "inherit"] });
  return {
    send(command) {
      const sent = wallNow();
      child.stdin!.write(`${command}\n`);
      return sent;
    },
    close() {
      child.stdin!.end();
      child.kill();
    },
  };
}

/** Arms the page: the next frame whose rows of the first terminal show `expected` is timed. */
export async function arm(b: Browser, expected: string): Promise<void> {
  await b.execute((text: string) => {
    const w = window as unknown as { __drawn?: number; __onDrawn?: (t: number) => void };
    w.__drawn = undefined;
    w.__onDrawn = undefined;
    const rows = document.querySelector(".xterm-rows")!;
    const observer = new MutationObserver(() => {
      if (!(rows.textContent ?? "").includes(text)) return;
      observer.disconnect();
      w.__drawn = performance.timeOrigin + performance.now();
      w.__onDrawn?.(w.__drawn);
    });
    observer.observe(rows, { childList: true, subtree: true, characterData: true });
  }, expected);
}

/** When the armed text was drawn, waiting for it if need be. */
export async function drawnAt(b: Browser): Promise<number> {
  return b.executeAsync((done: (t: number) => void) => {
    const w = window as unknown as { __drawn?: number; __onDrawn?: (t: number) => void };
    if (w.__drawn !== undefined) done(w.__drawn);
    else w.__onDrawn = done;
  }) as Promise<number>;
}
