// A 200 000-token (about 1 MB) assistant reply streamed from a scripted provider through a
// real platform service into the real application: the longest main-thread task while it
// streams, and the delay from the reply's last byte reaching the page to its last piece on
// screen. Expects DISPLAY and the rendering environment from bench/run.
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";

import { startApp, waitFor, type Browser } from "../e2e/support/app.ts";
import { startPlatformService } from "../e2e/support/platformService.ts";
import { DONE, delta, startScriptedModel } from "../e2e/support/scriptedModel.ts";
import { signInWithKey } from "../e2e/support/signIn.ts";
import { typeText } from "../e2e/support/workspace.ts";
import { fmt, heading, median, row } from "./report.mts";

const { values } = parseArgs({ options: { runs: { type: "string", default: "3" }, tokens: { type: "string", default: "200000" } } });
const RUNS = Number(values.runs);
const TOKENS = Number(values.tokens);
const MARK = "TARSEL-REPLY-END";

/** Word-sized tokens with a line break every 16, ending in the marker. */
function replyEvents(): { events: string[]; chars: number } {
  const words = ["alpha ", "beta ", "gamma ", "delta ", "stream ", "ümlaut ", "→ ", "λx "];
  const events: string[] = [];
  let chars = 0;
  for (let i = 0; i < TOKENS; i++) {
    const token = (words[i % words.length] as string) + (i % 16 === 15 ? "\n" : "");
    chars += token.length;
    events.push(delta(token));
  }
  events.push(delta(MARK), DONE);
  return { events, chars: chars + MARK.length };
}

interface Run {
  longestTaskMs: number;
  source: string;
  lastByteToDrawnMs: number;
  streamSeconds: number;
}

/** Installs the page-side probes: long tasks (or frame gaps) and the reply's completion. */
function installProbes(b: Browser, mark: string) {
  return b.executeAsync((marker: string, done: (result: unknown) => void) => {
    const w = window as unknown as Record<string, unknown>;
    const longtask = PerformanceObserver.supportedEntryTypes?.includes("longtask") ?? false;
    let longest = 0;
    let observer: PerformanceObserver | null = null;
    if (longtask) {
      observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
      });
      observer.observe({ type: "longtask" });
    }
    // Frame gaps: a task that blocks the main thread delays the next frame by its length.
    let gap = 0;
    let last = performance.now();
    let running = true;
    let gapAt = "";
    // Frames count from the reply's first piece on screen: sending is not streaming.
    let streaming = false;
    const frame = (now: number) => {
      if (streaming && now - last > gap) {
        const log = document.querySelector('section[aria-label="Tarsel Assistant"] .hv-assistant-log');
        gapAt = `${log?.querySelectorAll(".hv-chat-part").length ?? 0} settled parts on screen`;
        gap = now - last;
      }
      last = now;
      if (running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    w.__benchStop = () => {
      running = false;
      observer?.disconnect();
      return { longtask, longest, gap, gapAt };
    };
    // The moment the marker is on screen: the mutation, then the frame that paints it.
    const log = document.querySelector('section[aria-label="Tarsel Assistant"] .hv-assistant-log');
    if (!log) throw new Error("no assistant log");
    const mutations = new MutationObserver(() => {
      // Only the end of the reply: reading the whole log on every change would cost more
      // than drawing it.
      const text = log.querySelector(".hv-assistant-entry:last-child")?.lastElementChild?.textContent ?? "";
      streaming ||= text.includes("alpha");
      if (!text.includes(marker)) return;
      mutations.disconnect();
      requestAnimationFrame(() => {
        w.__benchDrawn = performance.now();
      });
    });
    mutations.observe(log, { childList: true, subtree: true, characterData: true });
    done(true);
  }, mark);
}

async function runOnce(events: string[]): Promise<Run> {
  const model = await startScriptedModel();
  const service = await startPlatformService({ args: ["--upstream", `osric=${model.base}`] });
  process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
  const home = mkdtempSync(join(tmpdir(), "tarsel-assistant-bench-"));
  mkdirSync(join(home, "work"));
  const app = await startApp([join(home, "work")], { home });
  try {
    const b = app.browser;
    await b.setTimeout({ script: 600_000 });
    await signInWithKey(b, service.createUserWithKey("bench@example.test", 10)).catch(async (error: unknown) => {
      const dialog = await b.execute(() => document.querySelector('[role="dialog"]')?.textContent ?? "");
      throw new Error(`${String(error)}; the settings said: ${dialog}`);
    });
    await b.execute(() => localStorage.setItem("tarsel.assistant.model", "osric"));
    await (await b.$('button[aria-label="Tarsel Assistant"]')).click();
    await (await (await b.$('section[aria-label="Tarsel Assistant"]')).$("button=Activate")).click();
    await installProbes(b, MARK);

    model.queue({ events, flushEvery: 500 });
    await (await b.$('section[aria-label="Tarsel Assistant"] textarea')).click();
    const started = Date.now();
    await typeText(b, "stream\n");
    await waitFor("the whole reply on screen", async () =>
      b.execute(() => typeof (window as unknown as { __benchDrawn?: number }).__benchDrawn === "number"), 300_000);
    const streamSeconds = (Date.now() - started) / 1000;
    const result = (await b.execute(() => {
      const w = window as unknown as { __benchStop: () => { longtask: boolean; longest: number; gap: number; gapAt: string }; __benchDrawn: number };
      const probe = w.__benchStop();
      const entry = performance.getEntriesByType("resource").filter((e) => e.name.endsWith("/api/proxy")).at(-1) as
        PerformanceResourceTiming | undefined;
      return { ...probe, drawn: w.__benchDrawn, responseEnd: entry?.responseEnd ?? NaN };
    })) as { longtask: boolean; longest: number; gap: number; gapAt: string; drawn: number; responseEnd: number };
    console.error(`[bench] longest frame gap ${result.gap} ms, after which ${result.gapAt}; drawn ${result.drawn}, response end ${result.responseEnd}`);
    return {
      longestTaskMs: result.longtask ? result.longest : result.gap,
      source: result.longtask ? "longtask entries" : "longest frame gap",
      lastByteToDrawnMs: result.drawn - result.responseEnd,
      streamSeconds,
    };
  } finally {
    await app.close();
    service.stop();
    await model.close();
  }
}

const { events, chars } = replyEvents();
const runs: Run[] = [];
for (let i = 0; i < RUNS; i++) runs.push(await runOnce(events));

heading(`Assistant stream — ${TOKENS.toLocaleString("en-US")} tokens, ${fmt(chars / 1e6, 2)} M characters, ${RUNS} runs (median)`);
row(["figure", "median", "worst", "goal"], [12, 12, 12]);
const worst = (xs: number[]) => Math.max(...xs);
const longest = runs.map((r) => r.longestTaskMs);
const lastByte = runs.map((r) => r.lastByteToDrawnMs);
row([`longest main-thread task (${runs[0]?.source})`, `${fmt(median(longest), 1)} ms`, `${fmt(worst(longest), 1)} ms`, "< 50 ms"], [12, 12, 12]);
row(["last byte received → last piece drawn", `${fmt(median(lastByte), 1)} ms`, `${fmt(worst(lastByte), 1)} ms`, "< 100 ms"], [12, 12, 12]);
row(["whole reply, send → on screen", `${fmt(median(runs.map((r) => r.streamSeconds)), 2)} s`, "", ""], [12, 12, 12]);
