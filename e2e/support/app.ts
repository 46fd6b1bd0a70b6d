// Starts the real application under WebKitWebDriver and hands the test a WebDriver session.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtempSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { remote } from "webdriverio";

export const ROOT = resolve(import.meta.dirname, "../..");
export const BINARY = process.env.TARSEL_BINARY ?? join(ROOT, "build", "tarsel");
export const APP_URL = "tarsel://localhost/index.html";

export type Browser = WebdriverIO.Browser;

export interface RunningApp {
  browser: Browser;
  /** Process ids of this application instance (empty once it has exited). */
  pids(): number[];
  /** Everything the driver and the application wrote to stderr so far. */
  log(): string;
  close(): Promise<void>;
}

export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

export async function waitFor<T>(what: string, probe: () => Promise<T | undefined | false> | T | undefined | false,
  timeoutMs = 15000): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value as T;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function startDriver(port: number, home?: string): { child: ChildProcess; output: string[] } {
  // The driver starts the application, which inherits this environment.
  const env = home ? { ...process.env, HOME: home } : process.env;
  const child = spawn("WebKitWebDriver", [`--port=${port}`, "--replace-on-new-session"], {
    stdio: ["ignore", "pipe", "pipe"],
    env,
  });
  const output: string[] = [];
  child.stdout?.on("data", (d: Buffer) => output.push(d.toString()));
  child.stderr?.on("data", (d: Buffer) => output.push(d.toString()));
  return { child, output };
}

async function waitForPort(port: number): Promise<void> {
  const { connect } = await import("node:net");
  await waitFor(`WebKitWebDriver on port ${port}`, () =>
    new Promise<boolean>((r) => {
      const socket = connect(port, "127.0.0.1");
      socket.once("connect", () => { socket.destroy(); r(true); });
      socket.once("error", () => r(false));
    }));
}

export interface StartOptions {
  /** A home folder of its own: its own web storage, settings and shell start-up files. */
  home?: string;
  /** Another copy of the application (an installed one) instead of the build's. */
  binary?: string;
}

/** Starts the application and opens its page; `args` are extra command-line arguments. */
export async function startApp(args: string[] = [], options: StartOptions = {}): Promise<RunningApp> {
  // A flag only this instance carries, so tests can find its process among earlier ones.
  const marker = `--e2e-instance=${randomUUID()}`;
  const binary = options.binary ?? BINARY;
  const port = await freePort();
  const driver = startDriver(port, options.home);
  try {
    await waitForPort(port);
    const browser = await remote({
      hostname: "127.0.0.1",
      port,
      logLevel: "error",
      connectionRetryCount: 0,
      capabilities: {
        browserName: "tarsel",
        "wdio:enforceWebDriverClassic": true,
        "webkitgtk:browserOptions": { binary, args: ["--automation", marker, ...args] },
      } as WebdriverIO.Capabilities,
    });
    await browser.url(APP_URL);
    await waitFor("the page title", async () => (await browser.getTitle()) === "Tarsel");
    const pids = (): number[] => {
      try {
        return execFileSync("pgrep", ["-f", `^${binary} --automation ${marker}`], { encoding: "utf8" })
          .split("\n").filter(Boolean).map(Number);
      } catch {
        return [];
      }
    };
    return {
      browser,
      pids,
      log: () => driver.output.join(""),
      close: async () => {
        await browser.deleteSession().catch(() => {});
        driver.child.kill("SIGTERM");
        // A driver whose session broke (its page's process died) leaves the application
        // running, holding the driver's output open and the test run with it.
        for (const pid of pids()) {
          try {
            process.kill(pid, "SIGTERM");
          } catch {
            // Ended meanwhile.
          }
        }
      },
    };
  } catch (error) {
    driver.child.kill("SIGTERM");
    throw new Error(`${String(error)}\n--- driver output ---\n${driver.output.join("")}`);
  }
}

export type InvokeOutcome = { ok: true; value: unknown } | { ok: false; message: unknown };

/** Calls a command from inside the page, as the front end does. (A result member named
 * "error" would be taken for a WebDriver error, hence "message".) */
export async function invokeInPage(browser: Browser, cmd: string, args?: Record<string, unknown>):
  Promise<InvokeOutcome> {
  return browser.executeAsync(
    (c: string, a: Record<string, unknown> | undefined, done: (r: unknown) => void) => {
      const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
        .__TARSEL_IPC__;
      ipc.invoke(c, a).then((value) => done({ ok: true, value }), (message) => done({ ok: false, message }));
    }, cmd, args) as Promise<InvokeOutcome>;
}

export function tempDir(prefix: string): string {
  return mkdtempSync(join(tmpdir(), prefix));
}
