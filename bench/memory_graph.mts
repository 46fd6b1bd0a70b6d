// The memory graph under load, in the real application: a folder of 2 000 notes with 6 000
// links. How long the notes take to read and show, the page's frame rate while the layout
// moves (one layout step and one paint per frame), and how long until it comes to rest.
// Expects DISPLAY and the rendering environment from bench/run.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { startApp, waitFor, type Browser } from "../e2e/support/app.ts";
import { fmt, heading, row } from "./report.mts";

const { values } = parseArgs({
  options: { notes: { type: "string", default: "2000" }, links: { type: "string", default: "6000" } },
});
const NOTES = Number(values.notes);
const LINKS = Number(values.links);
const FPS_WINDOW_MS = 3000;

/** Notes whose links, spread over them by a fixed pseudo-random sequence, total `links`. */
function writeNotes(folder: string): void {
  mkdirSync(folder, { recursive: true });
  let seed = 42;
  const next = () => (seed = (seed * 1664525 + 1013904223) % 4294967296) / 4294967296;
  const links: string[][] = Array.from({ length: NOTES }, () => []);
  for (let i = 0; i < LINKS; i++) {
    const from = i % NOTES;
    let to = Math.floor(next() * NOTES);
    if (to === from) to = (to + 1) % NOTES;
    links[from]!.push(`[[Note ${to}]]`);
  }
  links.forEach((targets, i) =>
    writeFileSync(join(folder, `note-${i}.md`), `---\ntitle: Note ${i}\ntags: [bench]\n---\n${targets.join(" ")}\n`));
}

/** Display frames the page ran in the next `ms`, per second. */
function pageFps(browser: Browser, ms: number): Promise<number> {
  return browser.executeAsync((window_: number, done: (fps: number) => void) => {
    let frames = 0;
    const start = performance.now();
    const step = (now: number) => {
      frames++;
      if (now - start < window_) requestAnimationFrame(step);
      else done((frames * 1000) / (now - start));
    };
    requestAnimationFrame(step);
  }, ms);
}

const layoutState = (browser: Browser) =>
  browser.execute(() => document.querySelector(".hv-memory-graph")?.getAttribute("data-layout") ?? "");

async function main(): Promise<void> {
  const home = mkdtempSync(join(tmpdir(), "tarsel-memory-"));
  writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
  writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
  const work = join(home, "work");
  writeNotes(join(work, ".tarselmemory"));
  const app = await startApp([work], { home });
  try {
    const b = app.browser;
    const rail = await b.$('nav[aria-label="Rail panels"] button[aria-label="Memory"]');
    await rail.waitForExist({ timeout: 20000 });
    const opened = Date.now();
    await rail.click();
    await waitFor("the graph", async () => (await layoutState(b)) === "running", 120000);
    const shown = Date.now() - opened;
    const fps = await pageFps(b, FPS_WINDOW_MS);
    await waitFor("the layout at rest", async () => (await layoutState(b)) === "settled", 600000);
    const settled = Date.now() - opened;
    const idleFps = await pageFps(b, FPS_WINDOW_MS);

    heading(`Memory graph: ${NOTES} notes, ${LINKS} links`);
    row(["figure", "value"], [14]);
    row(["notes read and shown", `${fmt(shown / 1000, 2)} s`], [14]);
    row(["fps while laying out", fmt(fps, 1)], [14]);
    row(["until at rest", `${fmt(settled / 1000, 1)} s`], [14]);
    row(["fps at rest (floating)", fmt(idleFps, 1)], [14]);
  } finally {
    await app.close();
    rmSync(home, { recursive: true, force: true });
  }
}

await main();
