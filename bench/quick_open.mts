// Quick open on a large repository in the real application: a generated folder of 100 000
// files in 5 000 folders (the walk stops at its bound of 5 000 files). Timed inside the page
// with performance.now(): from the modifier+P key press to the first result rows on screen
// (the walk included on the first opening), and from each typed key to the re-ranked rows on screen. Expects a
// session bus (DBUS_SESSION_BUS_ADDRESS) and the rendering environment from bench/run.
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { type Browser, startApp, waitFor } from "../e2e/support/app.ts";
import { fmt, heading, median, quantile, row } from "./report.mts";

const { values } = parseArgs({ options: { runs: { type: "string", default: "5" } } });
const RUNS = Number(values.runs);
const PACKAGES = 50;
const MODULES = 100; // per package: 5 000 folders
const FILES = 20; // per folder: 100 000 files
const QUERY = "mod7file3";

const home = mkdtempSync(join(tmpdir(), "tarsel-quick-open-"));
writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
const repo = join(home, "repo");
for (let p = 0; p < PACKAGES; p++) {
  for (let m = 0; m < MODULES; m++) {
    const folder = join(repo, `pkg${p}`, `mod${m}`);
    mkdirSync(folder, { recursive: true });
    for (let f = 0; f < FILES; f++) writeFileSync(join(folder, `file${f}.ts`), "");
  }
}

/**
 * Arms the page: a key press is timed until the frame that shows its effect is drawn. For
 * the opening key that is the first result rows; for a typed key, the rows re-ranked by
 * the field's input event (React renders them before that event's dispatch ends).
 */
async function arm(b: Browser, until: "rows" | "input"): Promise<void> {
  await b.execute((mode: string) => {
    const w = window as unknown as { __pressed?: number; __shown?: number };
    w.__pressed = undefined;
    w.__shown = undefined;
    const drawn = () => requestAnimationFrame(() => setTimeout(() => (w.__shown = performance.now()), 0));
    const onKey = () => {
      w.__pressed = performance.now();
      window.removeEventListener("keydown", onKey, true);
    };
    window.addEventListener("keydown", onKey, true);
    if (mode === "input") {
      window.addEventListener("input", drawn, { once: true });
      return;
    }
    const observer = new MutationObserver(() => {
      if (w.__pressed === undefined || document.querySelector(".hv-quick-open-row") === null) return;
      observer.disconnect();
      drawn();
    });
    observer.observe(document.body, { childList: true, subtree: true });
  }, until);
}

async function timed(b: Browser, until: "rows" | "input", press: () => Promise<void>): Promise<number> {
  await arm(b, until);
  await press();
  return waitFor("the result rows", () =>
    b.execute(() => {
      const w = window as unknown as { __pressed?: number; __shown?: number };
      // Not undefined: WebDriver hands that back as null.
      return w.__shown !== undefined && w.__pressed !== undefined ? w.__shown - w.__pressed : false;
    }), 30000);
}

const app = await startApp([repo], { home });
try {
  const b = app.browser;
  await (await b.$('button[aria-label="Editor"]')).click();
  await waitFor("the tree", async () => (await b.$$('[role="treeitem"]')).length > 1, 30000);
  const opens: number[] = [];
  const keys: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await (await b.$(".hv-tree-title")).click();
    opens.push(await timed(b, "rows", () => b.keys(["Control", "p"])));
    for (const ch of QUERY) keys.push(await timed(b, "input", () => b.keys([ch])));
    await b.keys(["Escape"]);
    await waitFor("the dialog to close", async () => !(await b.$(".hv-quick-open").isExisting()));
  }
  // What a larger bound would cost: the core's walk of the whole repository, timed in the page
  // (the reply crossing the bridge included).
  const wholeWalks: number[] = [];
  for (let run = 0; run < 3; run++) {
    wholeWalks.push(await b.executeAsync((folder: string, done: (ms: number) => void) => {
      const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a: unknown): Promise<unknown> } }).__TARSEL_IPC__;
      const t0 = performance.now();
      void ipc.invoke("plugin:fs|walk_files", { path: folder, maxFiles: 100_000, maxDepth: 8 })
        .then(() => done(performance.now() - t0));
    }, repo));
  }
  const files = PACKAGES * MODULES * FILES;
  heading(`Quick open (${fmt(files, 0)} files in ${fmt(PACKAGES * MODULES, 0)} folders, walk bound 5,000)`);
  row(["", "median ms", "p90 ms", "max ms", "samples"], [12, 12, 12, 10]);
  // The first opening walks the folder before it can list; later ones list the last walk at once.
  const rows = [["first open: to results", opens.slice(0, 1)],
    ["later opens: to results", opens.slice(1)], [`per key of "${QUERY}"`, keys],
    ["walk of all 100,000 files", wholeWalks]] as const;
  for (const [label, xs] of rows) {
    row([label, fmt(median(xs), 1), fmt(quantile(xs, 0.9), 1), fmt(Math.max(...xs), 1), String(xs.length)],
      [12, 12, 12, 10]);
  }
} finally {
  await app.close();
}
