// Typing latency in the real application: a key sent on the X keyboard (XTest, through one
// xdotool that reads its commands from a pipe, so no process start sits in the path) into the
// focused pane of four, until the page has drawn its character (the frame's update of the
// terminal's rows, timed by the page on the same wall clock). Idle, and while the three other
// panes `cat` a large file in a loop. Expects DISPLAY and the rendering environment from
// bench/run.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { type Browser, startApp, waitFor } from "../e2e/support/app.ts";
import { arm, drawnAt, keyboard } from "./pageTiming.mts";
import { fmt, heading, median, quantile, row } from "./report.mts";

const { values } = parseArgs({
  options: { keys: { type: "string", default: "60" }, mb: { type: "string", default: "20" } },
});
const KEYS = Number(values.keys);
const MB = Number(values.mb);
const LINE = 24; // keys typed before the line is cleared again

const home = mkdtempSync(join(tmpdir(), "tarsel-typing-"));
writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
const work = join(home, "work");
mkdirSync(work);
const big = join(work, "big.txt");
writeFileSync(big, `${"0123456789 flood of plain text for the other panes ".repeat(2)}\n`.repeat(MB * 10_000));

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
async function measure(flood: boolean): Promise<number[]> {
  const app = await startApp([], { home });
  const keys = keyboard();
  try {
    const b = app.browser;
    await b.setTimeout({ script: 60_000 });
    const loop = `while :; do cat ${big}; done`;
    await b.execute((folder: string, cmd: string | null) => {
      const agent = cmd ? { name: "flood", cliCommand: cmd } : undefined;
      const panes = [{ kind: "terminal", cwd: folder }, ...[1, 2, 3].map(() => ({ kind: "terminal", cwd: folder, agent }))];
      localStorage.setItem("tarsel.settings", JSON.stringify({
        lastTabs: [{ folder, layoutId: "quad", mode: "space", title: "typing", panes }], lastActiveTab: 0,
      }));
    }, work, flood ? loop : null);
    await b.refresh();
    // The flooding panes scroll their prompt away: the first pane's prompt is what counts.
    await waitFor("four terminals and a prompt", async () => b.execute(() => {
      const rows = [...document.querySelectorAll(".xterm-rows")];
      return rows.length === 4 && (rows[0]!.textContent ?? "").includes("$");
    }), 60000);
    await (await b.$$(".xterm-screen"))[0]!.click();
    const [root] = app.pids();
    const window = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(root)], { encoding: "utf8" })
      .trim().split("\n")[0]!;
    execFileSync("xdotool", ["windowfocus", "--sync", window]);
    if (flood) {
      await waitFor("the other panes to flood", async () => b.execute((marker: string) =>
        [...document.querySelectorAll(".xterm-rows")].slice(1).every((r) => r.textContent?.includes(marker)), "flood of plain"), 60000);
      await sleep(2000);
    } else {
      await sleep(3000);
    }
    const latencies: number[] = [];
    let typed = "";
    for (let i = 0; i < KEYS; i++) {
      if (typed.length === LINE) {
        keys.send("key ctrl+u");
        await waitFor("the line to be cleared", async () => b.execute((line: string) =>
          !(document.querySelector(".xterm-rows")!.textContent ?? "").includes(line), `$ ${typed}`), 30000);
        typed = "";
      }
      const letter = String.fromCharCode(97 + (i % 26));
      typed += letter;
      await arm(b, `$ ${typed}`);
      const sent = keys.send(`key ${letter}`);
      latencies.push((await drawnAt(b)) - sent);
      await sleep(40 + Math.random() * 60);
    }
    return latencies;
  } finally {
    keys.close();
    await app.close();
    await waitFor("the application to exit", () => app.pids().length === 0, 15000).catch(() => {});
  }
}

try {
  heading(`Typing latency: X key into the focused pane until its character is drawn (${KEYS} keys)`);
  row(["scene", "median ms", "p95 ms", "max ms"], [12, 12, 12]);
  for (const [name, flood] of [["idle", false], ["three panes flooding", true]] as const) {
    const ms = await measure(flood);
    process.stderr.write(`[bench] typing ${name}: ${ms.map((x) => fmt(x, 0)).join(" ")}\n`);
    row([name, fmt(median(ms), 1), fmt(quantile(ms, 0.95), 1), fmt(Math.max(...ms), 1)], [12, 12, 12]);
  }
} finally {
  if (existsSync(home)) rmSync(home, { recursive: true, force: true });
}
