import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { execFileSync } from "node:child_process";
import { realpathSync } from "node:fs";
import { invokeInPage, startApp, tempDir, type RunningApp } from "../support/app.ts";

describe("the application page", () => {
  let app: RunningApp;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.close(); });

  it("loads the embedded page titled Tarsel and reaches the core", async () => {
    assert.equal(await app.browser.getTitle(), "Tarsel");
    const version = await invokeInPage(app.browser, "plugin:app|version");
    assert.deepEqual(version, { ok: true, value: "0.3.3" });
  });

  it("runs git from the page and returns a GitRunResult", async () => {
    const repo = tempDir("tarsel-e2e-git-");
    execFileSync("git", ["init", "-q", repo]);
    const result = await invokeInPage(app.browser, "run_git", { cwd: repo, args: ["rev-parse", "--is-inside-work-tree"], env: null });
    assert.deepEqual(result, { ok: true, value: { stdout: "true\n", stderr: "", code: 0, success: true } });
    const outside = await invokeInPage(app.browser, "run_git", { cwd: "/", args: ["status", "--porcelain"], env: null });
    assert.equal(outside.ok, true);
    const value = (outside as { value: { code: number; success: boolean; stderr: string } }).value;
    assert.equal(value.success, false);
    assert.notEqual(value.code, 0);
    assert.match(value.stderr, /not a git repository/);
  });

  it("rejects bad calls with one plain message", async () => {
    const cases: Array<[string, Record<string, unknown> | undefined, RegExp]> = [
      ["run_git", { cwd: 3, args: [], env: null }, /^invalid args `cwd` for command `run_git`/],
      ["run_git", { cwd: "/" }, /^invalid args `args` for command `run_git`/],
      ["no_such_command", {}, /^command no_such_command not found$/],
      ["plugin:fs|delete_everything", {}, /not allowed by the permission grant/],
      ["plugin:shell|execute", { program: "sh" }, /not allowed by the permission grant/],
      ["run_schtasks", { args: ["/query"] }, /^schtasks is Windows-only; routines are not available on this platform$/],
    ];
    for (const [cmd, args, expected] of cases) {
      const result = await invokeInPage(app.browser, cmd, args);
      assert.equal(result.ok, false, cmd);
      const message = (result as { message: unknown }).message;
      assert.equal(typeof message, "string", cmd);
      assert.match(message as string, expected, cmd);
    }
  });

  it("carries bytes both ways as Uint8Array", async () => {
    const outcome = await app.browser.executeAsync((done: (r: unknown) => void) => {
      const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } }).__TARSEL_IPC__;
      const sizes = [0, 1, 2, 3, 256, 4096, 65537];
      Promise.all(sizes.map(async (size) => {
        const sent = Uint8Array.from({ length: size }, (_, i) => (i * 7 + size) & 0xff);
        const back = await ipc.invoke("bench_echo", { data: sent });
        return back instanceof Uint8Array && back.length === size && back.every((b, i) => b === sent[i]);
      })).then((ok) => done(ok), (e) => done(String(e)));
    });
    assert.deepEqual(outcome, [true, true, true, true, true, true, true]);
  });

  it("blocks inline scripts through the content security policy", async () => {
    const outcome = await app.browser.executeAsync((done: (r: unknown) => void) => {
      const w = window as unknown as Record<string, unknown>;
      let violation = "";
      document.addEventListener("securitypolicyviolation", (e) => { violation = e.violatedDirective; });
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.appendChild(script);
      setTimeout(() => done({ ran: w.__inlineRan === true, violation }), 200);
    });
    assert.deepEqual(outcome, { ran: false, violation: "script-src-elem" });
  });

  it("hands a folder from a second launch to the running page", async () => {
    await app.browser.execute(() => {
      const w = window as unknown as { __folders: unknown[]; __TARSEL_IPC__: { listen(e: string, h: (p: unknown) => void): unknown } };
      w.__folders = [];
      w.__TARSEL_IPC__.listen("tarsel://open-folder", (p) => w.__folders.push(p));
    });
    const folder = tempDir("tarsel-e2e-folder-");
    const second = execFileSync(process.env.TARSEL_BINARY ?? "build/tarsel", ["--flag", "."], {
      cwd: folder, env: process.env, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], timeout: 20000,
    });
    assert.equal(second, "");
    const folders = await app.browser.waitUntil(async () => {
      const got = await app.browser.execute(() => (window as unknown as { __folders: string[] }).__folders);
      return got.length > 0 ? got : false;
    }, { timeout: 10000 });
    assert.deepEqual(folders, [realpathSync(folder)]);
    assert.match(app.log(), /\[focus\] single-instance: second launch \(3 args\) — focusing existing window/);
  });
});
