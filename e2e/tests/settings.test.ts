// The settings dialog in the real app: choices reach the page, running and new terminals,
// and the next start; provider keys go to a real platform service and come back masked.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { startPlatformService, type PlatformService } from "../support/platformService.ts";
import { emptyHome, shellsIn } from "../support/workspace.ts";

const dialog = (b: Browser) => b.$('[role="dialog"][aria-label="Settings"]');

async function openSection(b: Browser, id: string): Promise<void> {
  if (!(await (await dialog(b)).isExisting())) {
    await (await b.$('button[aria-label="Settings"]')).click();
    await (await b.$("h3=Account")).waitForDisplayed();
  }
  await (await b.$(`button[data-section="${id}"]`)).click();
}

async function closeDialog(b: Browser): Promise<void> {
  await (await b.$("button.settings-close")).click();
  await waitFor("the dialog to close", async () => !(await (await dialog(b)).isExisting()));
}

const theme = (b: Browser) => b.execute(() => document.documentElement.dataset.theme ?? null);

/** The font size of every terminal on the page. */
const terminalFontSizes = (b: Browser) =>
  b.execute(() => [...document.querySelectorAll(".xterm-rows")].map((r) => getComputedStyle(r).fontSize));

/** The program names of the login shells working in `dir`. */
const shellNames = (dir: string) =>
  shellsIn(dir).map((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim());

async function setFontSize(b: Browser, size: string): Promise<void> {
  const field = await b.$('//label[text()="Font size"]/following::input[1]');
  await field.click();
  await field.clearValue();
  await field.setValue(size);
  await b.keys(["Enter"]);
}

describe("settings", () => {
  it("applies the theme, the terminal font and the default shell, and keeps them after a restart", async () => {
    const home = emptyHome();
    const dir = join(home, "project");
    mkdirSync(dir);
    let app: RunningApp | undefined = await startApp([dir], { home });
    try {
      const b = app.browser;
      await waitFor("the first shell", () => shellNames(dir).length === 1, 20000);
      assert.deepEqual(shellNames(dir), ["zsh"]);

      await openSection(b, "theme");
      await (await (await dialog(b)).$('[data-theme-name="Void"]')).click();
      await waitFor("the page to take the theme", async () => (await theme(b)) === "Void");

      await openSection(b, "shell");
      await (await b.$("select")).selectByAttribute("value", "bash");
      await setFontSize(b, "20");
      // The running terminal follows the font at once.
      await waitFor("the running terminal's font", async () =>
        (await terminalFontSizes(b)).every((s) => s === "20px"));
      await closeDialog(b);

      // A terminal started now runs the chosen shell; the one already running keeps its own.
      await (await b.$('button[aria-label="Close pane"]')).click();
      // bash may fork for a moment while it starts, so the check is on which shells run.
      await waitFor("the replacement pane's shell", () => {
        const names = shellNames(home);
        return names.includes("bash") && !names.includes("zsh");
      }, 20000);

      // A normal quit, so web storage is written out.
      await (await b.$('button[aria-label="Close"]')).click().catch(() => {});
      const first = app;
      await waitFor("the application to quit", () => first.pids().length === 0);
      await app.close();

      app = await startApp([dir], { home });
      const c = app.browser;
      await waitFor("the stored theme", async () => (await theme(c)) === "Void");
      await waitFor("a shell in the folder", () => shellNames(dir).length === 1, 20000);
      assert.deepEqual(shellNames(dir), ["bash"]);
      await waitFor("the terminal", async () => (await terminalFontSizes(c)).length > 0);
      assert.deepEqual(await terminalFontSizes(c), ["20px"]);
      await openSection(c, "shell");
      assert.equal(await (await c.$("select")).getValue(), "bash");
    } finally {
      await app?.close();
    }
  });
});

describe("provider keys", () => {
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

  it("saves a key with the service and lists it masked, never in the clear", async () => {
    const b = app.browser;
    const account = service.createUserWithKey("grace@example.test", 100);
    await openSection(b, "platform");
    await (await b.$('input[placeholder="…or paste an API key"]')).setValue(account);
    await (await b.$("button=Use key")).click();
    await (await b.$("button=Disconnect")).waitForDisplayed();

    const secret = "gsk_live_0123456789abcdefWXYZ";
    await openSection(b, "byok");
    const card = await b.$('[data-provider="groq"]');
    await (await card.$('input[type="password"]')).setValue(secret);
    await (await card.$("button=Save")).click();
    await (await card.$("span=Saved ✓")).waitForDisplayed();
    assert.equal(await (await card.$('input[type="password"]')).getValue(), "");

    // Reopened, the page asks the service for the saved keys.
    await closeDialog(b);
    await openSection(b, "byok");
    const listed = () => b.execute(() =>
      document.querySelector('[data-provider="groq"] .settings-byok-status')?.textContent ?? null);
    await waitFor("the saved key to be listed", async () => (await listed()) !== null);
    assert.equal(await listed(), "saved · gsk…WXYZ");
    const html = await b.execute(() => document.documentElement.outerHTML);
    assert.ok(!html.includes(secret));
    const storedCopies = await b.execute(
      (s: string) => Object.keys(localStorage).filter((k) => localStorage.getItem(k)?.includes(s)), secret);
    assert.deepEqual(storedCopies, []);
    assert.ok(!app.log().includes(secret));
  });
});
