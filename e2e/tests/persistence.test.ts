import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { startApp, tempDir, waitFor, type RunningApp } from "../support/app.ts";

describe("web storage", () => {
  it("survives a restart after the process was killed", async () => {
    const first = await startApp();
    const stamp = `value-${Date.now()}`;
    await first.browser.execute((v: string) => localStorage.setItem("tarsel.e2e", v), stamp);
    // WebKit writes local storage from its network process shortly after the change.
    await new Promise((r) => setTimeout(r, 1500));
    const pids = first.pids();
    assert.equal(pids.length, 1);
    process.kill(pids[0]!, "SIGKILL");
    await waitFor("the killed application to go", () => first.pids().length === 0);
    await first.close();

    const second = await startApp();
    try {
      const value = await second.browser.execute(() => localStorage.getItem("tarsel.e2e"));
      assert.equal(value, stamp);
    } finally {
      await second.close();
    }
  });
});

describe("a setting changed just before a normal quit", () => {
  const quits: Array<[string, (app: RunningApp) => Promise<unknown>]> = [
    ["the window's close button", async (app) => (await app.browser.$('button[aria-label="Close"]')).click()],
  ];
  for (const [how, quit] of quits) {
    it(`is there after a restart (${how})`, async () => {
      const home = tempDir("tarsel-home-");
      const first = await startApp([], { home });
      await (await first.browser.$('button[aria-label="Theme"]')).click();
      await (await first.browser.$('[data-theme-name="Void"]')).click();
      // The driver may lose the application while the quitting command is still running.
      await quit(first).catch(() => {});
      await waitFor("the application to quit", () => first.pids().length === 0);
      await first.close();

      const second = await startApp([], { home });
      try {
        assert.equal(await second.browser.execute(() => document.documentElement.dataset.theme), "Void");
      } finally {
        await second.close();
      }
    });
  }
});
