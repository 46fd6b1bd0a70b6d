import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeInPage, startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";

// The application runs with the same private home folder as this test (see ../run).
const HOME = homedir();
const WORK = join(HOME, "fs-e2e");

type Ipc = {
  invoke(c: string, a?: unknown): Promise<unknown>;
  listen(e: string, h: (p: unknown) => void): () => void;
};

/** Writes bytes made in the page (a Uint8Array argument), then reads them back as numbers. */
function bytesRoundTrip(browser: Browser, path: string, bytes: number[]): Promise<unknown> {
  return browser.executeAsync((p: string, b: number[], done: (r: unknown) => void) => {
    const ipc = (window as unknown as { __TARSEL_IPC__: Ipc }).__TARSEL_IPC__;
    ipc.invoke("plugin:fs|write_file", { path: p, data: new Uint8Array(b) })
      .then(() => ipc.invoke("plugin:fs|read_file", { path: p }))
      .then((r) => done({ ok: true, isBytes: r instanceof Uint8Array, value: Array.from(r as Uint8Array) }),
        (message) => done({ ok: false, message }));
  }, path, bytes);
}

describe("files from the page", () => {
  let app: RunningApp;
  before(async () => {
    rmSync(WORK, { recursive: true, force: true });
    mkdirSync(WORK, { recursive: true });
    mkdirSync(join(HOME, ".ssh"), { recursive: true, mode: 0o700 });
    writeFileSync(join(HOME, ".ssh", "id_rsa"), "PRIVATE KEY\n");
    symlinkSync(join(HOME, ".ssh"), join(WORK, "keys"));
    app = await startApp();
  });
  after(async () => { await app?.close(); });

  it("reads and writes files in the home folder", async () => {
    const file = join(WORK, "notes.txt");
    writeFileSync(file, "first line\r\nsecond\n");
    assert.deepEqual(await invokeInPage(app.browser, "plugin:fs|read_text_file", { path: file }),
      { ok: true, value: "first line\r\nsecond\n" });
    assert.deepEqual(await invokeInPage(app.browser, "plugin:fs|read_text_file_lines", { path: file }),
      { ok: true, value: ["first line", "second"] });
    assert.deepEqual(await invokeInPage(app.browser, "plugin:fs|write_text_file",
      { path: file, data: "written by the page ✓" }), { ok: true, value: null });
    assert.equal(readFileSync(file, "utf8"), "written by the page ✓");

    assert.deepEqual(await bytesRoundTrip(app.browser, join(WORK, "data.bin"), [0, 1, 127, 128, 255]),
      { ok: true, isBytes: true, value: [0, 1, 127, 128, 255] });
    assert.deepEqual([...readFileSync(join(WORK, "data.bin"))], [0, 1, 127, 128, 255]);

    const listing = await invokeInPage(app.browser, "plugin:fs|read_dir", { path: WORK });
    assert.deepEqual(listing, { ok: true, value: [
      { name: "data.bin", isDirectory: false, isFile: true, isSymlink: false },
      { name: "keys", isDirectory: true, isFile: false, isSymlink: true },
      { name: "notes.txt", isDirectory: false, isFile: true, isSymlink: false },
    ] });
  });

  it("refuses the private key and writes through a link into ~/.ssh, changing nothing", async () => {
    const key = join(HOME, ".ssh", "id_rsa");
    const refusals: [string, Record<string, unknown>, string][] = [
      ["plugin:fs|read_text_file", { path: key }, key],
      ["plugin:fs|read_file", { path: join(WORK, "keys", "id_rsa") }, join(WORK, "keys", "id_rsa")],
      ["plugin:fs|write_text_file", { path: join(WORK, "keys", "id_rsa"), data: "replaced" }, join(WORK, "keys", "id_rsa")],
      ["plugin:fs|write_text_file", { path: join(WORK, "keys", "authorized_keys"), data: "ssh-ed25519 AAAA attacker" },
        join(WORK, "keys", "authorized_keys")],
      ["plugin:fs|remove", { path: HOME, options: { recursive: true } }, HOME],
    ];
    for (const [cmd, args, shown] of refusals) {
      const outcome = await invokeInPage(app.browser, cmd, args);
      assert.equal(outcome.ok, false, `${cmd} ${JSON.stringify(args)}`);
      assert.match(String((outcome as { message: unknown }).message),
        new RegExp(`^"${shown.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}" (is|contains) a protected location$`));
    }
    const outside = await invokeInPage(app.browser, "plugin:fs|read_text_file", { path: "/etc/hostname" });
    assert.deepEqual(outside, { ok: false, message: '"/etc/hostname" is outside the folders TarselSpace may access' });

    assert.equal(readFileSync(key, "utf8"), "PRIVATE KEY\n");
    assert.throws(() => readFileSync(join(HOME, ".ssh", "authorized_keys")));
  });

  it("copies a secret file keeping its mode, never over what exists", async () => {
    const from = join(WORK, ".env");
    writeFileSync(from, "TOKEN=1\n", { mode: 0o600 });
    mkdirSync(join(WORK, "wt"));
    const to = join(WORK, "wt", ".env");
    assert.deepEqual(await invokeInPage(app.browser, "plugin:fs|copy_file", { from, to }), { ok: true, value: null });
    assert.equal(readFileSync(to, "utf8"), "TOKEN=1\n");
    assert.equal(statSync(to).mode & 0o777, 0o600);
    assert.deepEqual(await invokeInPage(app.browser, "plugin:fs|copy_file", { from: join(WORK, "notes.txt"), to }),
      { ok: false, message: `cannot copy "${join(WORK, "notes.txt")}" to "${to}": File exists` });
    assert.equal(readFileSync(to, "utf8"), "TOKEN=1\n");
  });

  it("reports a burst of changes under a watched folder as one event", async () => {
    const dir = join(WORK, "watched");
    mkdirSync(dir);
    const started = await app.browser.executeAsync((d: string, done: (r: unknown) => void) => {
      const w = window as unknown as { __TARSEL_IPC__: Ipc; __fsEvents: unknown[]; __stop: () => void };
      w.__fsEvents = [];
      w.__TARSEL_IPC__.invoke("plugin:fs|watch", { paths: [d], options: { delayMs: 100 } }).then((rid) => {
        w.__stop = w.__TARSEL_IPC__.listen(`tarsel://fs-watch/${String(rid)}`, (p) => w.__fsEvents.push(p));
        done({ ok: true, rid });
      }, (message) => done({ ok: false, message }));
    }, dir) as { ok: boolean; rid: number };
    assert.equal(started.ok, true);

    for (let i = 0; i < 5; i++) writeFileSync(join(dir, "a.txt"), String(i));
    writeFileSync(join(dir, "b.txt"), "b");
    const events = () => app.browser.execute(() => (window as unknown as { __fsEvents: unknown[] }).__fsEvents);
    await waitFor("the watch event", async () => (await events()).length > 0);
    await new Promise((r) => setTimeout(r, 400));
    assert.deepEqual(await events(), [{ paths: [join(dir, "a.txt"), join(dir, "b.txt")] }]);

    assert.deepEqual(await invokeInPage(app.browser, "plugin:fs|unwatch", { rid: started.rid }), { ok: true, value: null });
    writeFileSync(join(dir, "a.txt"), "after");
    await new Promise((r) => setTimeout(r, 400));
    assert.equal((await events()).length, 1);
  });
});

describe("stores", () => {
  it("keep a saved value across a restart of the application", async () => {
    const stamp = `saved-${Date.now()}`;
    const first = await startApp();
    let dataDir: string;
    try {
      const identifier = await invokeInPage(first.browser, "plugin:app|identifier");
      dataDir = join(HOME, ".local", "share", String((identifier as { value: unknown }).value));
      const loaded = await invokeInPage(first.browser, "plugin:store|load", { path: "e2e/settings.json" });
      assert.equal(loaded.ok, true);
      const rid = (loaded as { value: unknown }).value;
      assert.deepEqual(await invokeInPage(first.browser, "plugin:store|set", { rid, key: "stamp", value: { stamp } }),
        { ok: true, value: null });
      assert.deepEqual(await invokeInPage(first.browser, "plugin:store|save", { rid }), { ok: true, value: null });
      assert.deepEqual(await invokeInPage(first.browser, "plugin:store|load", { path: "../outside.json" }),
        { ok: false, message: 'store path "../outside.json" must not contain ".."' });
    } finally {
      await first.close();
    }
    await waitFor("the first application to exit", () => first.pids().length === 0);
    assert.deepEqual(JSON.parse(readFileSync(join(dataDir!, "e2e", "settings.json"), "utf8")), { stamp: { stamp } });

    const second = await startApp();
    try {
      const loaded = await invokeInPage(second.browser, "plugin:store|load", { path: "e2e/settings.json" });
      const rid = (loaded as { value: unknown }).value;
      assert.deepEqual(await invokeInPage(second.browser, "plugin:store|get", { rid, key: "stamp" }),
        { ok: true, value: [{ stamp }, true] });
    } finally {
      await second.close();
    }
  });
});
