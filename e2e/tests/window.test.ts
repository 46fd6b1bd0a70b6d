import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invokeInPage, startApp, waitFor, type RunningApp } from "../support/app.ts";

describe("closing the main window", () => {
  let app: RunningApp;
  before(async () => { app = await startApp(); });
  after(async () => { await app?.close(); });

  it("asks a listening page first, and closes once the page lets go", async () => {
    await app.browser.execute(() => {
      const w = window as unknown as { __closeAsked: number; __unlisten: () => void;
        __TARSEL_IPC__: { listen(e: string, h: () => void): () => void } };
      w.__closeAsked = 0;
      w.__unlisten = w.__TARSEL_IPC__.listen("tarsel://close-requested", () => { w.__closeAsked += 1; });
    });
    // The listener registration is itself a call; let it land before closing.
    await waitFor("the listener", async () =>
      (await invokeInPage(app.browser, "plugin:window|title")).ok);
    assert.deepEqual(await invokeInPage(app.browser, "plugin:window|close"), { ok: true, value: null });
    await waitFor("the close request", async () =>
      (await app.browser.execute(() => (window as unknown as { __closeAsked: number }).__closeAsked)) === 1);
    assert.deepEqual(await invokeInPage(app.browser, "plugin:window|title"), { ok: true, value: "Tarsel" });
    assert.deepEqual(await invokeInPage(app.browser, "plugin:window|is_decorated"), { ok: true, value: false });

    await app.browser.execute(() => (window as unknown as { __unlisten: () => void }).__unlisten());
    await new Promise((r) => setTimeout(r, 300));
    await invokeInPage(app.browser, "plugin:window|close").catch(() => undefined);
    await waitFor("the application to exit", () => app.pids().length === 0, 10000);
  });
});
