import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { startApp, waitFor } from "../support/app.ts";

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
