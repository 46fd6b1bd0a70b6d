// Opening a 5 MB source file in the editor of the real application, and typing in it. Timed
// inside the page with performance.now(): from the click on the file in the tree to the
// first frame that shows its text in the editor, then, while 40 keys are typed, the time
// from each key to the frame that shows it and the longest gap between two frames (a task
// that holds the page). Expects a session bus and the rendering environment from bench/run.
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { type Browser, startApp, waitFor } from "../e2e/support/app.ts";
import { fmt, heading, median, quantile, row } from "./report.mts";

const { values } = parseArgs({
  options: { runs: { type: "string", default: "3" }, mb: { type: "string", default: "5" } },
});
const RUNS = Number(values.runs);
// Another size (--mb 0.01) shows what the file's size itself costs.
const SIZE = Number(values.mb) * 1_000_000;
const KEYS = "const typed = 42;\nfunction again() {}\n";

const home = mkdtempSync(join(tmpdir(), "tarsel-editor-open-"));
writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
const repo = join(home, "repo");
mkdirSync(repo);
const lines: string[] = [];
for (let i = 0, size = 0; size < SIZE; i++) {
  const line = `export function handler${i}(request: Request, retries = ${i % 7}): Promise<string> { return fetch(request).then((r) => r.text()); }\n`;
  lines.push(line);
  size += line.length;
}
const FILE = join(repo, "big.ts");
writeFileSync(FILE, lines.join(""));

/** Counts frames from now on: the longest gap between two of them, and when the next one after an event is drawn. */
async function watchFrames(b: Browser): Promise<void> {
  await b.execute(() => {
    const w = window as unknown as { __gap: number; __last: number; __watching: boolean };
    w.__gap = 0;
    w.__last = performance.now();
    w.__watching = true;
    const frame = (now: number) => {
      w.__gap = Math.max(w.__gap, now - w.__last);
      w.__last = now;
      if (w.__watching) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

async function timedKey(b: Browser, key: string): Promise<number> {
  await b.execute(() => {
    const w = window as unknown as { __pressed?: number; __shown?: number };
    w.__pressed = undefined;
    w.__shown = undefined;
    window.addEventListener("keydown", () => {
      w.__pressed = performance.now();
      requestAnimationFrame(() => setTimeout(() => (w.__shown = performance.now()), 0));
    }, { once: true, capture: true });
  });
  await b.keys([key]);
  return waitFor("the key drawn", () => b.execute(() => {
    const w = window as unknown as { __pressed?: number; __shown?: number };
    return w.__shown !== undefined && w.__pressed !== undefined ? w.__shown - w.__pressed : false;
  }), 30000);
}

const opens: number[] = [];
const keys: number[] = [];
const gaps: number[] = [];
for (let run = 0; run < RUNS; run++) {
  const app = await startApp([repo], { home });
  try {
    const b = app.browser;
    await (await b.$('button[aria-label="Editor"]')).click();
    const fileRow = await b.$(`[role="treeitem"][data-path="${FILE}"]`);
    await fileRow.waitForExist({ timeout: 30000 });
    await b.execute(() => {
      const w = window as unknown as { __clicked?: number; __shown?: number };
      w.__clicked = undefined;
      w.__shown = undefined;
      document.addEventListener("mousedown", () => {
        w.__clicked = performance.now();
        const check = () => {
          const text = document.querySelector(".monaco-editor .view-lines")?.textContent ?? "";
          if (text.includes("handler0")) w.__shown = performance.now();
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }, { once: true, capture: true });
    });
    await fileRow.click();
    opens.push(await waitFor("the file in the editor", () => b.execute(() => {
      const w = window as unknown as { __clicked?: number; __shown?: number };
      return w.__shown !== undefined && w.__clicked !== undefined ? w.__shown - w.__clicked : false;
    }), 60000));
    await (await b.$(".monaco-editor .view-lines")).click();
    await watchFrames(b);
    for (const ch of KEYS) keys.push(await timedKey(b, ch === "\n" ? "Enter" : ch));
    gaps.push(await b.execute(() => {
      const w = window as unknown as { __gap: number; __watching: boolean };
      w.__watching = false;
      return w.__gap;
    }));
  } finally {
    await app.close();
  }
}

heading(`Editor: a ${fmt(SIZE / 1e6, SIZE < 1e6 ? 2 : 0)} MB file (${fmt(lines.length, 0)} lines)`);
row(["", "median ms", "p90 ms", "max ms", "samples"], [12, 12, 12, 10]);
for (const [label, xs] of [
  ["click to first paint", opens],
  ["typing: key to frame", keys],
  ["typing: longest frame gap", gaps],
] as const) {
  row([label, fmt(median(xs), 1), fmt(quantile(xs, 0.9), 1), fmt(Math.max(...xs), 1), String(xs.length)], [12, 12, 12, 10]);
}
