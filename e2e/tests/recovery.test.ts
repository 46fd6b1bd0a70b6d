import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { startApp, waitFor } from "../support/app.ts";
import { emptyHome, gone, processesIn, restoreSession, shellsIn } from "../support/workspace.ts";

/** Processes below `root` (children, their children, ...) with their names. */
function descendants(root: number): Array<{ pid: number; name: string }> {
  const parents = new Map<number, number>();
  const names = new Map<number, string>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      names.set(Number(entry), stat.slice(stat.indexOf("(") + 1, close));
      parents.set(Number(entry), Number(stat.slice(close + 2).split(" ")[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const found: Array<{ pid: number; name: string }> = [];
  const queue = [root];
  while (queue.length > 0) {
    const parent = queue.shift()!;
    for (const [pid, ppid] of parents) {
      if (ppid !== parent) continue;
      found.push({ pid, name: names.get(pid) ?? "" });
      queue.push(pid);
    }
  }
  return found;
}

describe("when the page's web process dies", () => {
  it("reloads the page with its workspace and ends the shells the dead page ran", async () => {
    const home = emptyHome();
    const dir = join(home, "project");
    mkdirSync(dir);
    const app = await startApp([], { home });
    try {
      const b = app.browser;
      await restoreSession(b, [{ title: "Kept", folder: dir, layoutId: "split", agents: [null, null] }]);
      await waitFor("a shell in both panes", () => shellsIn(dir).length === 2, 20000);
      const before = processesIn(dir);
      const [pid] = app.pids();

      // The comm name is cut at 15 characters.
      const web = descendants(pid!).filter((p) => p.name === "WebKitWebProces");
      assert.ok(web.length > 0, JSON.stringify(descendants(pid!)));
      for (const p of web) process.kill(p.pid, "SIGKILL");

      await waitFor("the old shells to end", () => before.every(gone), 15000);
      // WebDriver's session does not survive its page's process, so the reloaded page is
      // seen through what it does: it restores the tab and starts new shells in its panes.
      await waitFor("new shells in both panes", () => {
        const now = shellsIn(dir);
        return now.length === 2 && now.every((p) => !before.includes(p));
      }, 30000);
      assert.deepEqual(app.pids(), [pid]);
      assert.match(app.log(), /\[ipc\] the page's web process crashed; /);
      assert.match(app.log(), /\[pty\] the page went away; ended 2 terminal\(s\)/);
    } finally {
      await app.close();
    }
  });
});
