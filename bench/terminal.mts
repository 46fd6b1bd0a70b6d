// End-to-end terminal throughput in the real application: `cat` of a large text file in one
// pane and in four panes at once, timed from the moment the panes are released until every
// terminal has drawn the file's last line. The panes are restored from a saved session whose
// agent command waits for a start signal, so all of them start together.
// Expects DISPLAY and the rendering environment from bench/run.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { startApp, waitFor } from "../e2e/support/app.ts";
import { fmt, heading, median, row } from "./report.mts";

const { values } = parseArgs({ options: { runs: { type: "string", default: "3" }, mb: { type: "string", default: "50" } } });
const RUNS = Number(values.runs);
const MB = Number(values.mb);
const MARK = "TARSEL-BENCH-END";

const home = mkdtempSync(join(tmpdir(), "tarsel-term-bench-"));
writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
const work = join(home, "work");
mkdirSync(work);

/** MB × 10^6 bytes of 100-byte lines of varied printable text, then the marker line. */
function writeBigFile(path: string): number {
  const words = ["alpha", "beta", "gamma", "delta", "render", "terminal", "buffer", "stream", "ümlaut", "→", "λ"];
  const lines: string[] = [];
  const total = MB * 1_000_000;
  let size = 0;
  for (let i = 0; size < total; i++) {
    let line = `${String(i).padStart(8, "0")} `;
    for (let w = i; line.length < 95; w = (w * 7 + 3) % 97) line += words[w % words.length] + " ";
    line = line.slice(0, 99) + "\n";
    lines.push(line);
    size += Buffer.byteLength(line);
  }
  lines.push(MARK + "\n");
  writeFileSync(path, lines.join(""));
  return size + MARK.length + 1;
}
const bytes = writeBigFile(join(work, "big.txt"));

interface Run { seconds: number; perPane: number[]; parseShare: number }

async function runOnce(panes: number): Promise<Run> {
  const go = join(work, "go");
  rmSync(go, { force: true });
  const app = await startApp([], { home });
  try {
    const b = app.browser;
    await b.setTimeout({ script: 600_000 });
    const command = `while [ ! -e ${go} ]; do sleep 0.01; done; cat ${join(work, "big.txt")}`;
    await b.execute((folder: string, cmd: string, layoutId: string, count: number) => {
      const agent = { name: "bench", cliCommand: cmd };
      localStorage.setItem("tarsel.settings", JSON.stringify({
        lastTabs: [{ folder, layoutId, mode: "space", title: "bench",
          panes: Array.from({ length: count }, () => ({ kind: "terminal", cwd: folder, agent })) }],
        lastActiveTab: 0,
      }));
    }, work, command, panes === 1 ? "single" : "quad", panes);
    await b.refresh();
    await waitFor(`${panes} terminals`, async () => (await b.$$(".xterm-rows")).length === panes, 30000);
    // Every pane has typed its command and is waiting for the signal.
    await waitFor("the commands to be typed", async () => b.execute((n: number) =>
      [...document.querySelectorAll(".xterm-rows")].filter((r) => r.textContent?.includes("cat ")).length === n, panes), 30000);
    const done = b.executeAsync((mark: string, finish: (ends: number[]) => void) => {
      const rows = [...document.querySelectorAll(".xterm-rows")];
      const ends: number[] = rows.map(() => 0);
      const check = () => {
        rows.forEach((r, i) => {
          if (ends[i] === 0 && r.textContent?.includes(mark)) ends[i] = performance.timeOrigin + performance.now();
        });
        if (ends.every((e) => e > 0)) { observer.disconnect(); finish(ends); }
      };
      const observer = new MutationObserver(check);
      rows.forEach((r) => observer.observe(r, { childList: true, subtree: true, characterData: true }));
    }, MARK) as Promise<number[]>;
    await new Promise((r) => setTimeout(r, 300));
    const t0 = Date.now();
    writeFileSync(go, "");
    const ends = await done;
    const perPane = ends.map((e) => bytes / 1e6 / ((e - t0) / 1000));
    const seconds = (Math.max(...ends) - t0) / 1000;
    // Time the page spent decoding and cutting blocks, against the page's wall time.
    const parseMs = await b.execute(() => {
      const dump = (window as unknown as { __inputForensics?: { dump(): { panes: Record<string, { parseMs?: number }> } } })
        .__inputForensics?.dump();
      return Object.values(dump?.panes ?? {}).reduce((sum, p) => sum + (p.parseMs ?? 0), 0);
    });
    return { seconds, perPane, parseShare: parseMs / (seconds * 1000) };
  } finally {
    await app.close();
    await waitFor("the application to exit", () => app.pids().length === 0, 15000).catch(() => {});
  }
}

try {
  heading(`Terminal throughput: cat of ${fmt(bytes / 1e6, 1)} MB until the last line is drawn (median of ${RUNS})`);
  row(["panes", "seconds", "MB/s per pane", "MB/s total", "block parsing"], [10, 16, 14, 16]);
  for (const panes of [1, 4]) {
    const runs: Run[] = [];
    for (let i = 0; i < RUNS; i++) {
      const run = await runOnce(panes);
      runs.push(run);
      process.stderr.write(`[bench] terminal ${panes} pane(s) run ${i + 1}/${RUNS}: ${fmt(run.seconds, 2)} s, ` +
        `per pane ${run.perPane.map((x) => fmt(x, 1)).join(", ")} MB/s, ` +
        `block parsing ${fmt(run.parseShare * 100, 1)} % of the page's time\n`);
    }
    const seconds = median(runs.map((r) => r.seconds));
    const perPane = median(runs.flatMap((r) => r.perPane));
    const share = median(runs.map((r) => r.parseShare));
    row([String(panes), fmt(seconds, 2), fmt(perPane, 1), fmt(panes * bytes / 1e6 / seconds, 1),
      `${fmt(share * 100, 1)} %`], [10, 16, 14, 16]);
  }
} finally {
  if (existsSync(home)) rmSync(home, { recursive: true, force: true });
}
