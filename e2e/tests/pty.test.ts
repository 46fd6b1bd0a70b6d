import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invokeInPage, startApp, type Browser, type RunningApp } from "../support/app.ts";

interface ReadOutcome { text: string; ended: boolean; allBytes: boolean; message?: string }

/** Reads in the page until the text so far matches `pattern` or the output ends (an empty
 * chunk or a rejection). Chunks are Uint8Arrays; they are decoded inside the page. */
function readUntil(browser: Browser, pid: number, pattern: string): Promise<ReadOutcome> {
  return browser.executeAsync(
    (id: number, source: string, done: (r: ReadOutcome) => void) => {
      const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
        .__TARSEL_IPC__;
      const decoder = new TextDecoder();
      const wanted = new RegExp(source);
      let text = "";
      let allBytes = true;
      const step = (): void => {
        ipc.invoke("plugin:pty|read", { pid: id }).then((chunk) => {
          allBytes &&= chunk instanceof Uint8Array;
          const bytes = chunk as Uint8Array;
          if (bytes.length === 0) return done({ text, ended: true, allBytes });
          text += decoder.decode(bytes, { stream: true });
          if (wanted.test(text)) return done({ text, ended: false, allBytes });
          step();
        }, (message) => done({ text, ended: true, allBytes, message: String(message) }));
      };
      step();
    }, pid, pattern) as Promise<ReadOutcome>;
}

/** Writes `text` as a Uint8Array, the way a terminal front end sends key bytes. */
function writeBytes(browser: Browser, pid: number, text: string): Promise<unknown> {
  return browser.executeAsync((id: number, t: string, done: (r: unknown) => void) => {
    const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
      .__TARSEL_IPC__;
    ipc.invoke("plugin:pty|write", { pid: id, data: new TextEncoder().encode(t) })
      .then((value) => done({ ok: true, value }), (message) => done({ ok: false, message }));
  }, pid, text);
}

const spawnArgs = {
  file: "/bin/sh", args: [], termName: "xterm-256color", cols: 80, rows: 24, cwd: null, env: {},
  encoding: null, handleFlowControl: null, flowControlPause: null, flowControlResume: null,
};

describe("terminal sessions from the page", () => {
  let app: RunningApp;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.close(); });

  it("runs a shell: output, exit status, end of output, kill", async () => {
    const spawned = await invokeInPage(app.browser, "plugin:pty|spawn", spawnArgs);
    assert.equal(spawned.ok, true, JSON.stringify(spawned));
    const pid = (spawned as { value: number }).value;
    assert.equal(typeof pid, "number");

    assert.deepEqual(await invokeInPage(app.browser, "plugin:pty|write", { pid, data: "echo hi\r" }),
      { ok: true, value: null });
    // "hi" on a line of its own: the output, not the echoed command line.
    const output = await readUntil(app.browser, pid, "(^|\\n)hi\\r\\n");
    assert.equal(output.ended, false, JSON.stringify(output));
    assert.equal(output.allBytes, true);

    assert.deepEqual(await writeBytes(app.browser, pid, "exit 3\r"), { ok: true, value: null });
    assert.deepEqual(await invokeInPage(app.browser, "plugin:pty|exitstatus", { pid }), { ok: true, value: 3 });
    const rest = await readUntil(app.browser, pid, "(?!)");
    assert.equal(rest.ended, true, JSON.stringify(rest));
    assert.equal(rest.message, undefined, "end of output is an empty chunk");

    assert.deepEqual(await invokeInPage(app.browser, "plugin:pty|kill", { pid }), { ok: true, value: null });
    assert.deepEqual(await invokeInPage(app.browser, "plugin:pty|kill", { pid }),
      { ok: false, message: "Unavaliable pid" });
  });

  it("rejects a spawn without a size and a program that does not exist", async () => {
    assert.deepEqual(await invokeInPage(app.browser, "plugin:pty|spawn", { ...spawnArgs, cols: null }), {
      ok: false, message: "invalid args `cols` for command `plugin:pty|spawn`: expected a whole number, got null",
    });
    assert.deepEqual(await invokeInPage(app.browser, "plugin:pty|spawn", { ...spawnArgs, file: "tarsel-no-such-program" }), {
      ok: false, message: "failed to spawn tarsel-no-such-program: No such file or directory",
    });
  });
});
