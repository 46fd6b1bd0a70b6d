import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { describe, it } from "node:test";
import { BINARY, startApp } from "../support/app.ts";

function killApplication(signal: string): void {
  // Every instance of this test run shares its private HOME; only ours is running.
  try {
    execFileSync("pkill", [`-${signal}`, "-f", `^${BINARY} --automation`]);
  } catch {
    // already gone
  }
}

describe("web storage", () => {
  it("survives a restart after the process was killed", async () => {
    const first = await startApp();
    const stamp = `value-${Date.now()}`;
    await first.browser.execute((v: string) => localStorage.setItem("tarsel.e2e", v), stamp);
    // WebKit writes local storage from its network process shortly after the change.
    await new Promise((r) => setTimeout(r, 1500));
    killApplication("KILL");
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
