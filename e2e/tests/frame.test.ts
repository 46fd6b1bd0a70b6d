import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { startApp, waitFor, type Browser } from "../support/app.ts";

const hvBg = (browser: Browser) =>
  browser.execute(() =>
    getComputedStyle(document.documentElement).getPropertyValue("--hv-bg").trim());

describe("application frame", () => {
  it("shows the home view, and a theme chosen in the picker survives a restart", async () => {
    const first = await startApp();
    try {
      const b = first.browser;
      await (await b.$("h1=Tarsel")).waitForDisplayed();
      assert.ok(await (await b.$("p=Build without limitations.")).isDisplayed());
      assert.equal(await hvBg(b), "#0a0a0f");

      await (await b.$('button[aria-label="Theme"]')).click();
      await (await b.$('[data-theme-name="Paper"]')).click();
      assert.equal(await hvBg(b), "#f5f5f0");
      // The popover closed on choosing.
      await waitFor("the theme picker to close", async () =>
        !(await (await b.$('[data-theme-name="Paper"]')).isExisting()));
      // WebKit writes local storage from its network process shortly after the change.
      await new Promise((r) => setTimeout(r, 1500));
      for (const pid of first.pids()) process.kill(pid, "SIGKILL");
      await waitFor("the killed application to go", () => first.pids().length === 0);
    } finally {
      await first.close();
    }

    const second = await startApp();
    try {
      const b = second.browser;
      await (await b.$("h1=Tarsel")).waitForDisplayed();
      assert.equal(await hvBg(b), "#f5f5f0");
      // Back to the default so later tests start from it.
      await (await b.$('button[aria-label="Theme"]')).click();
      await (await b.$('[data-theme-name="Tarsel"]')).click();
      assert.equal(await hvBg(b), "#0a0a0f");
    } finally {
      await second.close();
    }
  });

  it("zooms with Ctrl+= and Ctrl+-, resets with Ctrl+0, and never reloads on F5", async () => {
    const app = await startApp();
    try {
      const b = app.browser;
      await (await b.$("h1=Tarsel")).waitForDisplayed();
      const zoom = () =>
        b.execute(() => [document.documentElement.style.zoom, localStorage.getItem("tarsel.zoom")]);
      await b.execute(() => { (window as unknown as { e2eMark: number }).e2eMark = 42; });

      await b.keys(["Control", "="]);
      await waitFor("zoom 1.1", async () => (await zoom())[0] === "1.1");
      assert.deepEqual(await zoom(), ["1.1", "1.1"]);
      await b.keys(["Control", "-"]);
      await b.keys(["Control", "-"]);
      await waitFor("zoom 0.9", async () => (await zoom())[0] === "0.9");
      await b.keys(["Control", "0"]);
      await waitFor("zoom 1", async () => (await zoom())[0] === "1");

      await b.keys(["F5"]);
      await b.keys(["Control", "r"]);
      await new Promise((r) => setTimeout(r, 500));
      const mark = await b.execute(() => (window as unknown as { e2eMark?: number }).e2eMark);
      assert.equal(mark, 42, "the page was reloaded");
    } finally {
      await app.close();
    }
  });

  it("backs up a corrupt settings record and says so in the banner", async () => {
    const app = await startApp();
    try {
      const b = app.browser;
      await (await b.$("h1=Tarsel")).waitForDisplayed();
      await b.execute(() => localStorage.setItem("tarsel.settings", "[1,2]"));
      await b.refresh();
      const text =
        'Corrupt local data for "tarsel.settings" was reset (backed up to tarsel.settings.corrupt).';
      // Other alerts may be up too (a home view still signed in to a service that has gone).
      const banner = await b.$('.storage-warning[role="alert"]');
      await banner.waitForDisplayed();
      assert.ok((await banner.getText()).includes(text), await banner.getText());
      const stored = await b.execute(() => [
        localStorage.getItem("tarsel.settings.corrupt"),
        localStorage.getItem("tarsel.settings"),
      ]);
      assert.deepEqual(stored, ["[1,2]", "[1,2]"]);
      await (await b.$("button=Dismiss")).click();
      await waitFor("the banner to go", async () => !(await banner.isExisting()));
      await b.execute(() => {
        localStorage.removeItem("tarsel.settings");
        localStorage.removeItem("tarsel.settings.corrupt");
      });
    } finally {
      await app.close();
    }
  });
});
