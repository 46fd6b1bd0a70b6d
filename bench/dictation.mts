// Dictation latency in the real application: from the release of the held shortcut on the X
// keyboard until the page has drawn the transcribed text in the focused terminal (timed by the
// page on the same wall clock). The transcription runs through a real platform service on
// loopback to a scripted upstream that answers at once, and the figure without that request
// (its duration as the page's resource timing saw it) is what the app itself adds.
// Expects DISPLAY and the rendering environment from bench/run.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";

import { type Browser, invokeInPage, startApp, tempDir, waitFor } from "../e2e/support/app.ts";
import { startPlatformService } from "../e2e/support/platformService.ts";
import { signInWithKey } from "../e2e/support/signIn.ts";
import { startSoundServer } from "../e2e/support/soundServer.ts";
import { startTranscriber } from "../e2e/support/transcriber.ts";
import { arm, drawnAt, keyboard } from "./pageTiming.mts";
import { fmt, heading, median, quantile, row } from "./report.mts";

const { values } = parseArgs({ options: { runs: { type: "string", default: "15" } } });
const RUNS = Number(values.runs);

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
/** How long the page's latest transcription request took, in ms. */
const lastRequestMs = (b: Browser) =>
  b.execute(() => {
    const entries = performance.getEntriesByType("resource").filter((e) => e.name.endsWith("/api/proxy/transcribe"));
    performance.clearResourceTimings();
    return entries.at(-1)?.duration ?? NaN;
  });

const voiceState = (b: Browser) =>
  b.execute(() => document.querySelector("[data-voice-state]")?.getAttribute("data-voice-state"));

const sound = await startSoundServer();
const transcriber = await startTranscriber((n) => `said${n}x`);
const service = await startPlatformService({
  upstreams: { transcribe: transcriber.url },
  houseKeys: { transcribe: "bench-key" },
});
process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
process.env.PULSE_SERVER = sound.address;
const home = tempDir("tarsel-dictation-");
writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
mkdirSync(join(home, "work"));
const app = await startApp([join(home, "work")], { home });
const keys = keyboard();
try {
  const b = app.browser;
  await b.setTimeout({ script: 60_000 });
  await signInWithKey(b, service.createUserWithKey("bench@example.test", 1_000_000));
  await waitFor("the shell prompt", async () => b.execute(() =>
    (document.querySelector(".xterm-rows")?.textContent ?? "").includes("$")), 30000);
  await (await b.$(".xterm-screen")).click();
  await waitFor("the dictation shortcut", async () => {
    const outcome = await invokeInPage(b, "plugin:global-shortcut|is_registered", { shortcut: "CommandOrControl+Shift+Space" });
    return outcome.ok && outcome.value === true;
  });
  // A tone for the whole run, so every recording hears something.
  const tone = sound.playTone(440, RUNS * 6 + 30);
  const totals: number[] = [];
  const requests: number[] = [];
  for (let i = 1; i <= RUNS; i++) {
    const text = `said${i}x`;
    await arm(b, text);
    keys.send("keydown ctrl+shift+space");
    await waitFor("the widget to listen", async () => (await voiceState(b)) === "listening", 20000);
    await sleep(500);
    const released = keys.send("keyup space shift ctrl");
    totals.push((await drawnAt(b)) - released);
    requests.push(await lastRequestMs(b));
    await waitFor("the widget to settle", async () => (await voiceState(b)) === "idle", 20000);
    keys.send("key ctrl+u");
    await waitFor("the line to be cleared", async () => b.execute((t: string) =>
      !(document.querySelector(".xterm-rows")!.textContent ?? "").includes(t), text), 20000);
    await sleep(200);
  }
  void tone.catch(() => undefined);
  const local = totals.map((t, i) => t - (requests[i] ?? 0));
  process.stderr.write(`[bench] dictation totals: ${totals.map((x) => fmt(x, 0)).join(" ")}\n`);
  heading(`Dictation: shortcut released until the text is drawn in the focused terminal (${RUNS} recordings of 0.5 s)`);
  row(["", "median ms", "p95 ms", "max ms"], [12, 12, 12]);
  for (const [name, xs] of [
    ["whole path", totals],
    ["transcription request", requests],
    ["app alone (without it)", local],
  ] as const) {
    row([name, fmt(median(xs), 1), fmt(quantile(xs, 0.95), 1), fmt(Math.max(...xs), 1)], [12, 12, 12]);
  }
} finally {
  keys.close();
  await app.close();
  service.stop();
  transcriber.stop();
  sound.stop();
}
