import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { emptyHome, terminalText } from "../support/workspace.ts";

// The Prompts panel: a saved prompt typed into the live terminal, and a rules file created
// on disk from the panel.

const STARTER =
  "# Project rules for AI agents\n\nAgents working in this repo read this file automatically. Keep it short —\n" +
  "every line here is context on every run.\n\n## What this project is\n\n<one paragraph>\n\n## Commands\n\n" +
  "- Build:\n- Test:\n\n## Conventions\n\n-\n\n## Don't\n\n-\n";

/** The first terminal's rows, trimmed. */
function rows(browser: Browser): Promise<string[]> {
  return browser.execute(() =>
    [...(document.querySelector(".xterm-rows")?.children ?? [])].map((row) => (row.textContent ?? "").trim()));
}

/** Shows the rail's Prompts panel (a second press on a shown panel would hide the rail). */
async function showPrompts(browser: Browser): Promise<void> {
  const button = await browser.$('nav[aria-label="Rail panels"] button[aria-label="Prompts"]');
  if ((await button.getAttribute("aria-pressed")) !== "true") await button.click();
}

describe("prompts", () => {
  let app: RunningApp;
  let dir: string;
  before(async () => {
    const home = emptyHome();
    dir = join(home, "project");
    mkdirSync(dir);
    app = await startApp([dir], { home });
  });
  after(() => app.close());

  it("inserts a saved prompt into the active terminal as one line that waits for Enter", async () => {
    const b = app.browser;
    await (await b.$(".xterm")).waitForExist({ timeout: 20000 });
    await waitFor("the shell prompt", async () => (await terminalText(b)).includes("$"), 20000);
    await showPrompts(b);
    await (await b.$("p=No saved prompts yet")).waitForExist();
    await (await b.$("button=New")).click();
    await (await b.$('input[aria-label="Title"]')).setValue("Sum");
    // Two lines that would print 13 and then fail if sent apart; as one line they print 14.
    await b.execute(() => {
      const area = document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Prompt content"]')!;
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
      setter.call(area, "expr 6 + 7\n+ 1");
      area.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await (await b.$("button=Save")).click();
    await (await b.$("button=Insert")).click();

    await waitFor("the prompt on the command line", async () => (await rows(b)).includes("$ expr 6 + 7 + 1"));
    assert.ok(!(await rows(b)).includes("13"), (await rows(b)).join("\n"));
    await (await b.$(".xterm")).click();
    await b.keys(["Enter"]);
    await waitFor("the sum", async () => (await rows(b)).includes("14")).catch(async (error: Error) => {
      throw new Error(`${error.message}; the terminal shows: ${await terminalText(b)}`);
    });
    assert.ok(!(await rows(b)).includes("13"), (await rows(b)).join("\n"));
  });

  it("creates AGENTS.md with the starter text and lists it", async () => {
    const b = app.browser;
    await showPrompts(b);
    await (await b.$("button=Create AGENTS.md")).click();
    const path = join(dir, "AGENTS.md");
    await waitFor("AGENTS.md on disk", () => existsSync(path));
    assert.equal(readFileSync(path, "utf8"), STARTER);
    assert.ok(!existsSync(join(dir, "CLAUDE.md")));
    // The new file opens in the editor, which takes the rail; only then go back to Prompts.
    await waitFor("the editor shown", async () =>
      (await (await b.$('nav[aria-label="Rail panels"] button[aria-label="Editor"]')).getAttribute("aria-pressed")) === "true");

    await showPrompts(b);
    // The file tree may list the new file too; the one wanted is the Prompts panel's.
    const listed = await (await b.$('section[aria-label="Prompts"]')).$("button=AGENTS.md");
    await listed.waitForExist();
    assert.equal(await listed.getAttribute("title"), `${path} — agents read this file automatically; click to edit`);
  });
});
