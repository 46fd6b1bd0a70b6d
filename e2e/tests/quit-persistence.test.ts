// The application lets go of its pages before the process ends, so WebKit's processes
// write out local storage even when the quit follows the change at once.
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
        const theme = () => second.browser.execute(() => document.documentElement.dataset.theme ?? null);
        await waitFor("the page to apply a theme", async () => (await theme()) !== null);
        assert.equal(await theme(), "Void");
      } finally {
        await second.close();
      }
    });
  }
});
