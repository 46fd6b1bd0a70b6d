import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { invokeInPage, startApp, waitFor, type Browser } from "../support/app.ts";
import { emptyHome, gone, processesIn, restoreSession, shellsIn } from "../support/workspace.ts";

// Sixteen panes streaming while the user switches tabs, closes panes and the page reloads,
// for about a minute: the application must stay up and answer, and every shell must end
// with the page that showed it. Each pane prints 400 short lines a second, as a busy agent
// might; sixteen panes at thousands of lines a second each keep the page's main thread
// fully busy on this machine (the terminals' parsing alone takes about half of it).

const TABS = 4;
const PANES = 4;
const DURATION_MS = 60_000;

async function clickTab(browser: Browser, index: number): Promise<void> {
  const tabs = await browser.$$('[role="tab"]');
  await tabs[index]!.click();
}

/** Closes the first pane of the tab on screen and returns how many panes it had. */
function closeVisiblePane(browser: Browser): Promise<number> {
  return browser.execute(() => {
    const grid = document.querySelector('.hv-grid[data-visible="true"]');
    const buttons = [...(grid?.querySelectorAll<HTMLButtonElement>('button[aria-label="Close pane"]') ?? [])];
    buttons[0]?.click();
    return buttons.length;
  });
}

function visibleOutput(browser: Browser): Promise<string> {
  return browser.execute(() =>
    [...document.querySelectorAll('.hv-grid[data-visible="true"] .xterm-rows')]
      .map((rows) => rows.textContent ?? "").join("\n"));
}

describe("a busy workspace", () => {
  it("stays up and answering, and no shell outlives its page", async () => {
    const home = emptyHome();
    const dir = join(home, "project");
    mkdirSync(dir);
    const stream = join(home, "stream.sh");
    writeFileSync(stream, "while :; do seq -f 'line %g' 1 40; sleep 0.1; done\n");
    const tabs = Array.from({ length: TABS }, (_, i) => ({
      title: `Busy ${i + 1}`, folder: dir, layoutId: "quad", agents: Array<string>(PANES).fill(`sh ${stream}`),
    }));

    const app = await startApp([], { home });
    try {
      const b = app.browser;
      const [pid] = app.pids();
      assert.ok(pid);
      const end = Date.now() + DURATION_MS;
      let previous: number[] = [];
      let rounds = 0;
      while (rounds < 2 || Date.now() < end) {
        rounds += 1;
        await restoreSession(b, tabs);
        // The page that ran the last round's shells is gone, and its shells with it.
        await waitFor("the last page's processes to end", () => previous.every(gone), 15000);

        // Every tab renders once visited; then all sixteen panes stream.
        for (let t = 0; t < TABS; t++) await clickTab(b, t);
        await waitFor("a shell in every pane", () => shellsIn(dir).length === TABS * PANES, 30000);
        await waitFor("the streams on screen", async () => /line \d+/.test(await visibleOutput(b)), 20000);

        // Switch tabs quickly, closing one pane in each.
        for (let step = 0; step < 3 * TABS; step++) {
          await clickTab(b, step % TABS);
          if (step < TABS) assert.equal(await closeVisiblePane(b), PANES);
        }
        await waitFor("the closed panes' shells to end", () =>
          shellsIn(dir).length === TABS * (PANES - 1), 15000);
        assert.equal((await invokeInPage(b, "plugin:app|version")).ok, true);
        previous = processesIn(dir);
      }
      // Still the same process, and it answers.
      assert.deepEqual(app.pids(), [pid]);
      assert.deepEqual(await invokeInPage(b, "plugin:app|version"), { ok: true, value: "0.3.3" });
      await b.refresh();
      await waitFor("the last page's processes to end", () => previous.every(gone), 15000);
    } finally {
      await app.close();
    }
  });
});
