import assert from "node:assert/strict";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { emptyHome } from "../support/workspace.ts";

// A saved agent definition launched into a pane: its system prompt reaches the CLI as one
// argument through a real shell, quotes and all.

function terminalTexts(browser: Browser): Promise<string[]> {
  return browser.execute(() =>
    [...document.querySelectorAll(".xterm-rows")].map((rows) => rows.textContent ?? ""));
}

describe("saved agents", () => {
  let app: RunningApp;
  before(async () => {
    const home = emptyHome();
    const bin = join(home, "bin");
    mkdirSync(bin);
    // Stands in for the real CLI: shows each argument it was given.
    writeFileSync(join(bin, "claude"), "#!/bin/sh\nfor a in \"$@\"; do printf 'ARG<%s>\\n' \"$a\"; done\n");
    chmodSync(join(bin, "claude"), 0o755);
    for (const rc of [".zshrc", ".bashrc"]) {
      writeFileSync(join(home, rc), `PS1='$ '\nPATH="${bin}:$PATH"\n`);
    }
    const dir = join(home, "project");
    mkdirSync(dir);
    app = await startApp([dir], { home });
  });
  after(() => app.close());

  it("creates a definition in the rail's Agents panel and launches it with its system prompt", async () => {
    const b = app.browser;
    await (await b.$(".xterm")).waitForExist({ timeout: 20000 });
    await (await b.$('nav[aria-label="Rail panels"] button[aria-label="Agents"]')).click();
    await (await b.$("p=No agents yet")).waitForExist();
    await (await b.$("button=New")).click();
    const save = await b.$("button=Save");
    assert.equal(await save.getAttribute("title"), "Add a name and a system prompt to save");

    await (await b.$(".hv-agent-editor label input")).setValue("Reviewer");
    await (await b.$(".hv-agent-editor textarea")).setValue("Don't $(panic)");
    assert.equal(await save.getAttribute("title"), "Save this agent");
    await save.click();

    const card = await b.$('li[aria-label="Reviewer"]');
    await card.waitForExist();
    const before = (await terminalTexts(b)).length;
    await (await b.$("button*=Launch")).click();
    await waitFor("the agent's arguments", async () =>
      (await terminalTexts(b)).some((text) => text.includes("ARG<Don't $(panic)>")), 30000);
    const texts = await terminalTexts(b);
    assert.equal(texts.length, before + 1);
    assert.ok(texts.some((text) => text.includes("ARG<--append-system-prompt>")), texts.join("\n"));
  });
});
