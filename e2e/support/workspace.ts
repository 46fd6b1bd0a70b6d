// Workspaces with real shells: a quiet home folder, the shells a page runs, a saved session.
import { readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { tempDir, waitFor, type Browser } from "./app.ts";

export function emptyHome(): string {
  const home = tempDir("tarsel-home-");
  // Quiet, predictable shells: no start-up files of the machine's user.
  writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
  writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
  return home;
}

/** Login shells (zsh or bash) whose working folder is `dir`. */
export function shellsIn(dir: string): number[] {
  return processesIn(dir).filter((pid) => {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      return name === "zsh" || name === "bash";
    } catch {
      return false;
    }
  });
}

/** Live processes (zombies excluded) whose working folder is `dir`. */
export function processesIn(dir: string): number[] {
  return readdirSync("/proc").filter((d) => /^\d+$/.test(d)).map(Number).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/cwd`) === dir && !gone(pid);
    } catch {
      return false;
    }
  });
}

/** Ended: no such process, or a zombie waiting to be reaped. */
export function gone(pid: number): boolean {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return true;
  }
}

export interface SavedTabSeed {
  title: string;
  folder: string;
  layoutId: string;
  /** One entry per pane: an agent command started in it, or null for a plain shell. */
  agents: Array<string | null>;
}

/** Saves `tabs` as the page's last session and reloads, so the page restores them. */
export async function restoreSession(browser: Browser, tabs: SavedTabSeed[]): Promise<void> {
  const lastTabs = tabs.map((t) => ({
    title: t.title, folder: t.folder, layoutId: t.layoutId, mode: "space",
    panes: t.agents.map((cmd) => (cmd ? { agent: { name: "Streamer", cliCommand: cmd } } : {})),
  }));
  await browser.execute((record: string) => localStorage.setItem("tarsel.settings", record),
    JSON.stringify({ lastTabs, lastSession: lastTabs[0], lastActiveTab: 0 }));
  await browser.refresh();
  await waitFor("the restored tabs", async () =>
    (await browser.execute(() => document.querySelectorAll(".hv-tab-title").length)) === tabs.length, 20000);
}

/** Types text one key at a time (WebDriver drops a key repeated within one action). */
export async function typeText(browser: Browser, text: string): Promise<void> {
  for (const ch of text) await browser.keys(ch === "\n" ? ["Enter"] : [ch]);
}

/** What the `index`-th terminal of the page shows. */
export function terminalText(browser: Browser, index = 0): Promise<string> {
  return browser.execute((i: number) =>
    [...document.querySelectorAll(".xterm-rows")][i]?.textContent ?? "", index);
}
