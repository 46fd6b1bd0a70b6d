import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, tempDir, waitFor, type RunningApp } from "../support/app.ts";

// A pane that floods while another has the focus: its output arrives whole (held back and
// shown in batches), the page's decorations hold still only while the flood lasts, and the
// focused pane keeps answering keys.

describe("a pane flooding out of focus", () => {
  let app: RunningApp | undefined;
  const home = tempDir("tarsel-e2e-flood-");
  const work = join(home, "work");
  const go = join(work, "go");

  before(async () => {
    writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
    mkdirSync(work);
    app = await startApp([], { home });
    const flood = `while [ ! -e ${go} ]; do sleep 0.05; done; seq 1 400000; echo FLOOD-END`;
    await app.browser.execute((folder: string, cmd: string) => {
      const agent = { name: "flood", cliCommand: cmd };
      localStorage.setItem("tarsel.settings", JSON.stringify({
        lastTabs: [{ folder, layoutId: "split", mode: "space", title: "flood",
          panes: [{ kind: "terminal", cwd: folder }, { kind: "terminal", cwd: folder, agent }] }],
        lastActiveTab: 0,
      }));
    }, work, flood);
    await app.browser.refresh();
  });

  after(async () => {
    await app?.close();
  });

  it("shows all of it, marks the page only meanwhile, and the focused pane still types", async () => {
    const b = app!.browser;
    const rows = (i: number) => b.execute((n: number) =>
      [...document.querySelectorAll(".xterm-rows")][n]?.textContent ?? "", i);
    await waitFor("two prompts", async () => (await rows(0)).includes("$") && (await rows(1)).includes("seq 1"), 30000);
    await b.execute(() => {
      const w = window as unknown as { __marked?: boolean };
      w.__marked = false;
      new MutationObserver(() => {
        if (document.documentElement.hasAttribute("data-streaming")) w.__marked = true;
      }).observe(document.documentElement, { attributes: true, attributeFilter: ["data-streaming"] });
    });

    writeFileSync(go, "");
    await (await b.$$(".xterm-screen"))[0]!.click();
    for (const key of "echo typed-meanwhile") await b.keys([key]);
    await b.keys(["Enter"]);
    // The command line and its output.
    await waitFor("the focused pane's echo", async () =>
      ((await rows(0)).match(/typed-meanwhile/g) ?? []).length >= 2, 30000);

    await waitFor("the flood's end", async () => (await rows(1)).includes("FLOOD-END"), 120000);
    const end = await rows(1);
    assert.ok(end.indexOf("399999") < end.indexOf("400000") && end.indexOf("400000") < end.indexOf("FLOOD-END"),
      "the last lines arrive in order");
    assert.equal(await b.execute(() => (window as unknown as { __marked?: boolean }).__marked), true);
    await waitFor("the mark to go", async () => b.execute(() => !document.documentElement.hasAttribute("data-streaming")), 10000);
  });
});
