// Terminal output through the page: read loops over "plugin:pty|read" against children that
// write zeros as fast as they can, timed inside the page. One pane alone, then sixteen at once
// while a small unrelated command ("plugin:app|version") is timed every 25 ms. Prints figures
// only. The read cap comes from --cap (passed to the application as TARSEL_PTY_READ_CAP,
// which it honours only under --automation). Expects the X server, session bus and HOME
// that bench/pty_run sets up; run from e2e/ so node finds tsx and webdriverio.
//   usage: node --import tsx ../bench/pty_page_bench.ts [--cap 1048576] [--mib 64] [--panes 16] [--runs 3]
import { parseArgs } from "node:util";
import { startApp, type Browser } from "../e2e/support/app.ts";
import { fmt, heading, median, quantile, row } from "./report.mts";

const { values } = parseArgs({
  options: {
    cap: { type: "string", default: "1048576" },
    mib: { type: "string", default: "64" },
    panes: { type: "string", default: "16" },
    runs: { type: "string", default: "3" },
  },
});
const cap = Number(values.cap);
const mib = Number(values.mib);
const panes = Number(values.panes);
const runs = Number(values.runs);

interface PaneResult { bytes: number; reads: number; largest: number }
interface Outcome { ok: boolean; message?: string; ms: number; panes: PaneResult[]; latencies: number[] }

/** Spawns `count` children, then reads them all to the end at once (optionally timing a
 * small command meanwhile); every figure is taken inside the page. */
function readInPage(browser: Browser, count: number, size: string, probe: boolean): Promise<Outcome> {
  return browser.executeAsync(
    (n: number, sizeArg: string, withProbe: boolean, done: (r: Outcome) => void) => {
      const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
        .__TARSEL_IPC__;
      const fail = (e: unknown) => done({ ok: false, message: String(e), ms: 0, panes: [], latencies: [] });
      const readToEnd = async (pid: number) => {
        const result = { bytes: 0, reads: 0, largest: 0 };
        for (;;) {
          const chunk = (await ipc.invoke("plugin:pty|read", { pid })) as Uint8Array;
          if (chunk.length === 0) return result;
          result.bytes += chunk.length;
          result.reads += 1;
          if (chunk.length > result.largest) result.largest = chunk.length;
        }
      };
      (async () => {
        const pids: number[] = [];
        for (let i = 0; i < n; i++) {
          pids.push((await ipc.invoke("plugin:pty|spawn", {
            file: "head", args: ["-c", sizeArg, "/dev/zero"], termName: null, cols: 80, rows: 24,
            cwd: null, env: {}, encoding: null, handleFlowControl: null, flowControlPause: null,
            flowControlResume: null,
          })) as number);
        }
        const latencies: number[] = [];
        // A property, not a captured `let`: with the latter this loop was seen running on for
        // a minute and a half after the flag was cleared (WebKitGTK 2.50.6).
        const state = { reading: true };
        const prober = (async () => {
          while (withProbe && state.reading) {
            const t = performance.now();
            await ipc.invoke("plugin:app|version");
            latencies.push(performance.now() - t);
            await new Promise((r) => setTimeout(r, 25));
          }
        })();
        const t0 = performance.now();
        const results = await Promise.all(pids.map(readToEnd));
        const ms = performance.now() - t0;
        state.reading = false;
        await prober;
        for (const pid of pids) {
          await ipc.invoke("plugin:pty|exitstatus", { pid });
          await ipc.invoke("plugin:pty|kill", { pid });
        }
        done({ ok: true, ms, panes: results, latencies });
      })().catch(fail);
    }, count, size, probe) as Promise<Outcome>;
}

/** The small command alone, for comparison. */
function idleLatencies(browser: Browser, count: number): Promise<number[]> {
  return browser.executeAsync((n: number, done: (r: number[]) => void) => {
    const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
      .__TARSEL_IPC__;
    (async () => {
      const out: number[] = [];
      for (let i = 0; i < n; i++) {
        const t = performance.now();
        await ipc.invoke("plugin:app|version");
        out.push(performance.now() - t);
        await new Promise((r) => setTimeout(r, 25));
      }
      done(out);
    })();
  }, count) as Promise<number[]>;
}

/** The bridge alone: `count` sequential calls of the automation-only "bench_bytes" returning
 * `size` bytes each, the ceiling for a read loop with chunks of that size. */
function bridgeOnly(browser: Browser, size: number, count: number): Promise<Outcome> {
  return browser.executeAsync((n: number, bytes: number, done: (r: Outcome) => void) => {
    const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
      .__TARSEL_IPC__;
    (async () => {
      const t0 = performance.now();
      let total = 0;
      for (let i = 0; i < n; i++) total += ((await ipc.invoke("bench_bytes", { size: bytes })) as Uint8Array).length;
      done({ ok: true, ms: performance.now() - t0, panes: [{ bytes: total, reads: n, largest: bytes }], latencies: [] });
    })().catch((e) => done({ ok: false, message: String(e), ms: 0, panes: [], latencies: [] }));
  }, count, size) as Promise<Outcome>;
}

const mbps = (bytes: number, ms: number) => bytes / 1e6 / (ms / 1000);
const ms = (x: number) => `${fmt(x, 1)} ms`;
// Labels of one width keep the columns aligned.
const line = (label: string, cells: string[]) => row([label.padEnd(34), ...cells], [12, 12, 12, 12]);

// An async function, not top-level await: files in bench/ load as CommonJS.
async function main(): Promise<void> {
  process.env.TARSEL_PTY_READ_CAP = String(cap);
  const app = await startApp();
  try {
    await app.browser.setTimeout({ script: 15 * 60 * 1000 });
    heading(`pty output through the page — read cap ${cap} (${mib} MiB of zeros per pane)`);

    const single: Outcome[] = [];
    for (let i = 0; i < runs; i++) {
      const outcome = await readInPage(app.browser, 1, `${mib}M`, false);
      if (!outcome.ok) throw new Error(outcome.message);
      single.push(outcome);
    }
    single.sort((a, b) => a.ms - b.ms);
    const one = single[single.length >> 1];
    const pane = one.panes[0];
    line("", ["MB/s", "reads", "bytes/read", "largest"]);
    line(`one pane (median of ${runs})`, [fmt(mbps(pane.bytes, one.ms), 1), String(pane.reads),
      fmt(pane.bytes / pane.reads, 0), String(pane.largest)]);

    // The bridge's ceiling for replies of one terminal read(2) (4095 bytes) and of the cap:
    for (const size of cap > 4096 ? [4095, cap] : [4095]) {
      const bridge = await bridgeOnly(app.browser, size, 2000);
      line(`bridge alone, ${size}-byte replies`,
        [bridge.ok ? fmt(mbps(bridge.panes[0].bytes, bridge.ms), 1) : "n/a", "2000", String(size), ""]);
    }

    const many = await readInPage(app.browser, panes, `${mib}M`, true);
    if (!many.ok) throw new Error(many.message);
    const total = many.panes.reduce((s, p) => s + p.bytes, 0);
    const reads = many.panes.reduce((s, p) => s + p.reads, 0);
    const least = Math.min(...many.panes.map((p) => p.bytes));
    line(`${panes} panes at once (aggregate)`, [fmt(mbps(total, many.ms), 1), String(reads),
      fmt(total / reads, 0), String(Math.max(...many.panes.map((p) => p.largest)))]);
    if (least !== mib * 1024 * 1024) console.log(`  (a pane ended early: ${least} bytes)`);

    const idle = await idleLatencies(app.browser, 40);
    console.log();
    const over = (xs: number[]) => `${xs.filter((x) => x > 20).length} of ${xs.length}`;
    line("plugin:app|version latency", ["median", "p95", "max", "over 20 ms"]);
    line("idle", [ms(median(idle)), ms(quantile(idle, 0.95)), ms(Math.max(...idle)), over(idle)]);
    line(`during the ${panes} read loops`, [ms(median(many.latencies)), ms(quantile(many.latencies, 0.95)),
      ms(Math.max(...many.latencies)), over(many.latencies)]);
    console.log("  (performance.now() in the page has 1 ms resolution)");
  } catch (error) {
    console.error(`--- application and driver output ---\n${app.log().slice(-4000)}`);
    throw error;
  } finally {
    await app.close();
  }
}

main().catch((error) => {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
});
