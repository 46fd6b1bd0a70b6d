import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { startPlatformService, type PlatformService } from "../support/platformService.ts";
import { dotTitle, signInWithKey, useKey } from "../support/signIn.ts";

const pill = (b: Browser) => b.$(".credits-pill");

/** Every local-storage value that holds `secret`. */
const storedCopies = (b: Browser, secret: string) =>
  b.execute((s: string) => Object.keys(localStorage).filter((k) => localStorage.getItem(k)?.includes(s)), secret);

describe("account connection", () => {
  let service: PlatformService;
  let app: RunningApp;

  before(async () => {
    service = await startPlatformService();
    process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
    app = await startApp();
  });

  after(async () => {
    await app?.close();
    service?.stop();
    delete process.env.TARSEL_PLATFORM_ORIGIN;
  });

  it("signs in with a pasted key, shows the credits, and disconnects", async () => {
    const key = service.createUserWithKey("ada@example.test", 1200);
    const b = app.browser;
    await (await b.$("h1=Tarsel")).waitForDisplayed();
    assert.equal(await dotTitle(b), "Not connected");
    assert.equal(await (await pill(b)).isExisting(), false);

    await useKey(b, key);
    await (await pill(b)).waitForDisplayed();
    assert.match(String(await (await pill(b)).getAttribute("title")), /^1,?200 credits · .+ plan — click to manage billing$/);
    assert.deepEqual(await storedCopies(b, key), []);

    await (await b.$("button=Disconnect")).click();
    await waitFor("the dot to turn off", async () => (await dotTitle(b)) === "Not connected");
    assert.equal(await (await pill(b)).isExisting(), false);
    assert.ok(await (await b.$("button=Connect to Tarsel")).isDisplayed());
  });

  it("signs out when the service refuses the stored key", async () => {
    const key = service.createUserWithKey("bob@example.test", 50);
    const b = app.browser;
    await useKey(b, key);
    service.revokeKeys("bob@example.test");

    await (await b.$("button=Test connection")).click();
    await waitFor("the dot to turn off", async () => (await dotTitle(b)) === "Not connected");
    const error = await b.$('[role="alert"]');
    assert.equal(
      await error.getText(),
      "⚠ Your Tarsel session expired - reconnect in Settings → Platform Connection.",
    );
  });
  it("lists the account's projects on the home view and deletes one there", async () => {
    const key = service.createUserWithKey("cy@example.test", 10);
    const api = (path: string, init: RequestInit = {}) =>
      fetch(`${service.origin}${path}`, { ...init, headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" } });
    for (const name of ["Lighthouse", "Harbour"]) {
      assert.equal((await api("/api/projects", { method: "POST", body: JSON.stringify({ name }) })).status, 201);
    }
    const b = app.browser;
    await signInWithKey(b, key);
    await (await b.$("button=Harbour")).waitForDisplayed();
    assert.ok(await (await b.$("button=Lighthouse")).isDisplayed());

    await (await b.$("button=Harbour")).moveTo();
    await (await b.$('button[aria-label="Delete project Harbour"]')).click();
    await (await b.$("button=Delete")).click();
    await waitFor("the row to go", async () => !(await (await b.$("button=Harbour")).isExisting()));
    const left = (await (await api("/api/projects")).json()) as { name: string }[];
    assert.deepEqual(left.map((p) => p.name), ["Lighthouse"]);
  });
});
