import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { homedir } from "node:os";
import { BINARY, invokeInPage, startApp, waitFor, type RunningApp } from "../support/app.ts";
import { startPlatformService, type PlatformService } from "../support/platformService.ts";
import { filesContaining, secretToolLookup } from "../support/secrets.ts";

describe("the session token in the desktop's secret service", () => {
  let app: RunningApp;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.close(); });

  it("is stored, replaced and deleted through the page's commands, and never in a file", async () => {
    const first = `tsk_e2e_${randomUUID()}`;
    const second = `tsk_e2e_${randomUUID()}`;
    assert.deepEqual(await invokeInPage(app.browser, "credential_delete"), { ok: true, value: null });
    assert.deepEqual(await invokeInPage(app.browser, "credential_read"), { ok: true, value: null });

    for (const token of [first, second]) {
      assert.deepEqual(await invokeInPage(app.browser, "credential_write", { token }), { ok: true, value: null });
      assert.deepEqual(await invokeInPage(app.browser, "credential_read"), { ok: true, value: token });
      assert.equal(secretToolLookup(), token);
    }
    // Let WebKit flush whatever it keeps on disk before looking for the token there.
    await app.browser.execute(() => localStorage.setItem("tarsel.e2e.flush", "1"));
    assert.deepEqual(filesContaining(homedir(), second), []);
    assert.deepEqual(filesContaining(homedir(), first), []);

    assert.deepEqual(await invokeInPage(app.browser, "credential_delete"), { ok: true, value: null });
    assert.deepEqual(await invokeInPage(app.browser, "credential_read"), { ok: true, value: null });
    assert.equal(secretToolLookup(), null);
    assert.ok(!app.log().includes(second), "the token reached the log");
  });

  it("refuses an empty token with a clear message", async () => {
    const outcome = await invokeInPage(app.browser, "credential_write", { token: "" });
    assert.equal(outcome.ok, false);
    assert.match(String((outcome as { message: unknown }).message), /credential_write.*token/);
  });

  it("answers the platform origin the app runs with", async () => {
    const outcome = await invokeInPage(app.browser, "platform_origin");
    assert.equal(outcome.ok, true);
    assert.equal((outcome as { value: unknown }).value,
      process.env.TARSEL_PLATFORM_ORIGIN || "https://platform.tarsel.invalid");
  });

  it("hands the links of a second launch to the running page, and only those", async () => {
    assert.deepEqual(await invokeInPage(app.browser, "plugin:deep-link|get_current"), { ok: true, value: null });
    await app.browser.execute(() => {
      const w = window as unknown as { __links: unknown[]; __TARSEL_IPC__: { listen(e: string, h: (p: unknown) => void): unknown } };
      w.__links = [];
      w.__TARSEL_IPC__.listen("deep-link://new-url", (p) => w.__links.push(p));
    });
    const link = "tarselspace://auth?token=x&state=y";
    for (const args of [["https://example.test/"], [link]]) {
      const out = execFileSync(BINARY, args, { env: process.env, encoding: "utf8", timeout: 20000 });
      assert.equal(out, "");
    }
    const links = await waitFor("the deep-link event", async () => {
      const got = await app.browser.execute(() => (window as unknown as { __links: unknown[] }).__links);
      return got.length > 0 ? got : undefined;
    });
    assert.deepEqual(links, [[link]]);
    // A second launch does not change what the application was launched with.
    assert.deepEqual(await invokeInPage(app.browser, "plugin:deep-link|get_current"), { ok: true, value: null });
  });
});

describe("a first launch with a link", () => {
  const link = "TarselSpace://auth?token=first&state=s";
  let app: RunningApp;
  before(async () => { app = await startApp([link]); });
  after(async () => { await app?.close(); });

  it("keeps the link for the page to ask for", async () => {
    assert.deepEqual(await invokeInPage(app.browser, "plugin:deep-link|get_current"), { ok: true, value: [link] });
  });
});

describe("a platform service on this machine", () => {
  let platform: PlatformService;
  const email = "ada@example.test";
  let app: RunningApp;
  const saved = process.env.TARSEL_PLATFORM_ORIGIN;
  before(async () => {
    platform = await startPlatformService();
    process.env.TARSEL_PLATFORM_ORIGIN = platform.origin;
    app = await startApp();
  });
  after(async () => {
    await app?.close();
    platform?.stop();
    if (saved === undefined) delete process.env.TARSEL_PLATFORM_ORIGIN;
    else process.env.TARSEL_PLATFORM_ORIGIN = saved;
  });

  it("is the origin the page is told, and the only other one it may reach", async () => {
    assert.deepEqual(await invokeInPage(app.browser, "platform_origin"), { ok: true, value: platform.origin });
    const key = platform.createUserWithKey(email, 42);
    // Another loopback server that answers anything: the policy must keep the page from it
    // (a no-cors request would otherwise succeed).
    let hits = 0;
    const server = createServer((_, res) => { hits += 1; res.end("ok"); });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
    const other = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
    const outcome = await app.browser.executeAsync(
      (origin: string, token: string, elsewhere: string, done: (r: unknown) => void) => {
        const credits = fetch(`${origin}/api/me/credits`, { headers: { Authorization: `Bearer ${token}` } })
          .then(async (r) => ({ status: r.status, body: await r.json() as unknown }), (e: unknown) => String(e));
        const blocked = fetch(elsewhere, { mode: "no-cors" }).then(() => "reached", () => "refused");
        Promise.all([credits, blocked]).then(([c, b]) => done({ credits: c, elsewhere: b }));
      }, platform.origin, key, other);
    assert.deepEqual(outcome, {
      credits: { status: 200, body: { credits: 42, plan: "self-hosted", email } },
      elsewhere: "refused",
    });
    server.close();
    assert.equal(hits, 0);
  });
});
