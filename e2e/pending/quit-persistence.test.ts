// Not yet in the suite: WebKit's network process writes local storage a little after a
// change, and a quit that follows at once loses it in some runs (both rows fail now and then).
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { startApp, tempDir, waitFor, type RunningApp } from "../support/app.ts";

describe("a setting changed just before a normal quit", () => {
  const quits: Array<[string, (app: RunningApp) => Promise<unknown>]> = [
    ["the window's close button", async (app) => (await app.browser.$('button[aria-label="Close"]')).click()],
    ["the page asking the process to exit", (app) => app.browser.execute(() => {
      const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
        .__TARSEL_IPC__;
      void ipc.invoke("plugin:process|exit", { code: 0 });
    })],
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
