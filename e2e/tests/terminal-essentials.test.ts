import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, tempDir, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { installLinkRecorder } from "../support/desktop.ts";

// What users expect of a terminal beyond the shell: the desktop clipboard keys, finding text
// in the scrollback, links that open, the terminal's own context menu, room for terminals in
// a small window, and typing that stays where it was typed.

/** Types text one key at a time (WebDriver drops a key repeated within one action). */
async function typeText(browser: Browser, text: string): Promise<void> {
  for (const ch of text) await browser.keys(ch === "\n" ? ["Enter"] : [ch]);
}

/**
 * Shell text, typed with unshifted keys only, whose output is `n` while the typed line does not
 * contain `n`: a marker that only the shell's output shows.
 */
function computed(n: number): string {
  return `\`expr ${n + 1} - 1\``;
}

/** Everything the first terminal shows now. */
function terminalText(browser: Browser): Promise<string> {
  return browser.execute(() => document.querySelector(".xterm-rows")?.textContent ?? "");
}

/** The X clipboard's text; empty while nobody owns it. */
function clipboard(): string {
  try {
    return execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return "";
  }
}

function setClipboard(text: string): void {
  // xclip stays behind to serve the selection until another owner takes it.
  execFileSync("xclip", ["-selection", "clipboard", "-i"], { input: text, stdio: ["pipe", "ignore", "ignore"] });
}

function emptyHome(): string {
  const home = tempDir("tarsel-home-");
  // Quiet, predictable shells: no start-up files of the machine's user.
  writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
  writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
  return home;
}

/** The application's window on the X server. */
function appWindow(): string {
  const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Tarsel$"], { encoding: "utf8" });
  return ids.trim().split("\n")[0]!;
}

const KEY_NAMES: Record<string, string> = {
  ctrl: "\uE009", shift: "\uE008", Insert: "\uE016", Return: "\uE007",
};

/**
 * Presses a chord ("ctrl+shift+c") in the page and lets go of every key again. After any chord
 * the driver types shifted characters unshifted ("$((" arrives as "499"), so text typed after
 * one sticks to unshifted keys; see `computed`.
 */
async function chord(browser: Browser, keys: string): Promise<void> {
  const codes = keys.split("+").map((k) => KEY_NAMES[k] ?? k);
  let action = browser.action("key");
  for (const code of codes) action = action.down(code);
  for (const code of [...codes].reverse()) action = action.up(code);
  await action.perform();
}

/** The centre of the first on-screen occurrence of `text` in the terminal, in window pixels. */
function textPoint(browser: Browser, text: string): Promise<{ x: number; y: number } | null> {
  return browser.execute((wanted: string) => {
    const rows = document.querySelector(".xterm-rows");
    if (!rows) return null;
    const walker = document.createTreeWalker(rows, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent?.indexOf(wanted) ?? -1;
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + wanted.length);
      const box = range.getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    }
    return null;
  }, text);
}

async function openWorkspace(home: string): Promise<{ app: RunningApp; dir: string }> {
  const dir = join(home, "project");
  mkdirSync(dir, { recursive: true });
  const app = await startApp([dir], { home });
  const b = app.browser;
  await (await b.$(".xterm")).waitForExist({ timeout: 15000 });
  await waitFor("the shell prompt", async () => (await terminalText(b)).includes("$"), 20000);
  await (await b.$(".xterm")).click();
  return { app, dir };
}

describe("terminal clipboard, find and context menu", () => {
  let app: RunningApp;
  const home = emptyHome();
  before(async () => { ({ app } = await openWorkspace(home)); });
  after(() => app?.close());

  it("copies the selection to the desktop clipboard and pastes it back with the desktop keys", async () => {
    const b = app.browser;
    for (const [n, copy, paste] of [[1, "ctrl+shift+c", "ctrl+shift+v"], [2, "ctrl+Insert", "shift+Insert"]] as const) {
      // The shell computes the marker, so only the output shows it, not the typed line.
      await typeText(b, `clear; echo copied-${computed(n * 1000)}\n`);
      await waitFor("the marker", async () => (await terminalText(b)).includes(`copied-${n * 1000}`));
      await (await b.$(".xterm")).click({ button: "right" });
      await (await b.$('[role="menuitem"]=Select all')).click();
      await chord(b, copy);
      await waitFor(`${copy} to fill the clipboard`, () => clipboard().includes(`copied-${n * 1000}`));

      setClipboard(`echo pasted-${computed(n * 2000)}`);
      await chord(b, paste);
      await waitFor(`${paste} to type the clipboard`, async () =>
        (await terminalText(b)).includes(`echo pasted-${computed(n * 2000)}`));
      await chord(b, "Return");
      await waitFor("the pasted command to run", async () =>
        (await terminalText(b)).includes(`pasted-${n * 2000}`));
    }
  });

  it("keeps Ctrl+C the interrupt when nothing is selected", async () => {
    const b = app.browser;
    await typeText(b, `sleep 30; echo after-sleep-${computed(42)}\n`);
    await waitFor("the sleep to start", async () =>
      (await terminalText(b)).includes("sleep 30; echo after-sleep"));
    await chord(b, "ctrl+c");
    await typeText(b, `echo interrupted-${computed(42)}\n`);
    await waitFor("the prompt back", async () => (await terminalText(b)).includes("interrupted-42"));
    assert.ok(!(await terminalText(b)).includes("after-sleep-42"));
  });

  it("finds text in the scrollback, with match case, and Escape returns to the terminal", async () => {
    const b = app.browser;
    // The capital comes from the shell (octal 116), since no shifted key can be typed here.
    await typeText(b, "clear; printf '\\116eedle-in-scrollback\\n'; seq 1 400\n");
    await waitFor("the output to end", async () => (await terminalText(b)).includes("400"));
    assert.ok(!(await terminalText(b)).includes("Needle-in-scrollback"));

    await chord(b, "ctrl+shift+f");
    const input = await b.$('input[aria-label="Find in terminal"]');
    await input.waitForDisplayed();
    await waitFor("the find field to take the keys", () =>
      b.execute(() => document.activeElement?.getAttribute("aria-label") === "Find in terminal"));
    await typeText(b, "needle-in");
    const count = await b.$(".hv-term-find-count");
    await waitFor("one match", async () => (await count.getText()) === "1 of 1");
    await waitFor("the match scrolled into view", async () =>
      (await terminalText(b)).includes("Needle-in-scrollback"));

    await (await b.$('button[aria-label="Match case"]')).click();
    await waitFor("no results with match case", async () => (await count.getText()) === "No results");

    await b.keys(["Escape"]);
    await waitFor("the find bar to close", async () => !(await input.isExisting()));
    assert.equal(await b.execute(() => document.activeElement?.className), "xterm-helper-textarea");
  });

  it("opens its own context menu on a terminal; the web view's menu stays away", async () => {
    const b = app.browser;
    // Whether the page let the web view show its menu, per right-click.
    await b.execute(() => {
      const w = window as unknown as { __menus: boolean[] };
      w.__menus = [];
      window.addEventListener("contextmenu", (e) => { w.__menus.push(e.defaultPrevented); });
    });
    const menus = () => b.execute(() => (window as unknown as { __menus: boolean[] }).__menus);
    await typeText(b, "seq 1 400\n");
    await waitFor("the output to end", async () => (await terminalText(b)).includes("400"));

    await (await b.$(".xterm")).click({ button: "right" });
    const menu = await b.$('[role="menu"][aria-label="Terminal"]');
    await menu.waitForDisplayed();
    const items = await b.execute(() =>
      [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((i) => i.firstChild?.textContent));
    assert.deepEqual(items, ["Copy", "Paste", "Select all", "Clear", "Find"]);
    assert.deepEqual(await menus(), [true]);

    await (await b.$('[role="menuitem"]=Clear')).click();
    await waitFor("the menu to close", async () => !(await menu.isExisting()));
    await waitFor("the screen cleared", async () => !(await terminalText(b)).includes("400"));

    // Elsewhere on the page the web view's menu is off too, except in text fields.
    await (await b.$(".hv-tabs")).click({ button: "right" });
    assert.deepEqual(await menus(), [true, true]);
  });
});

describe("links in a terminal", () => {
  let app: RunningApp;
  const home = emptyHome();
  const openedLines = installLinkRecorder(home);
  before(async () => { ({ app } = await openWorkspace(home)); });
  after(() => app?.close());

  it("opens http and https links with a click or a Ctrl+click through the desktop's handler", async () => {
    const b = app.browser;
    const links = ["https://example.invalid/one?a=1", "http://example.invalid/two"];
    // The third is marked by the program itself (OSC 8), as agent CLIs mark theirs.
    const marked = "https://example.invalid/marked";
    await typeText(b, `clear; echo '${links[0]}'; echo; echo '${links[1]}'; ` +
      `printf '\\033]8;;${marked}\\033\\\\marked-link\\033]8;;\\033\\\\\\n'; echo links-$((6*7))\n`);
    await waitFor("the links printed", async () => (await terminalText(b)).includes("links-42"));
    for (const [i, [link, shown]] of [[links[0], links[0]], [links[1], links[1]], [marked, "marked-link"]].entries()) {
      const point = await textPoint(b, shown!.slice(0, -3));
      assert.ok(point, link);
      // Real pointer events on the X server: the driver's synthetic moves do not reach the
      // terminal's link detection.
      const win = appWindow();
      execFileSync("xdotool", ["mousemove", "--window", win, String(point.x - 30), String(point.y)]);
      execFileSync("xdotool", ["mousemove", "--window", win, String(point.x), String(point.y)]);
      await waitFor("the pointer over the link", () =>
        b.execute(() => getComputedStyle(document.querySelector(".xterm-screen")!).cursor === "pointer"));
      if (i === 1) execFileSync("xdotool", ["keydown", "ctrl", "click", "1", "keyup", "ctrl"]);
      else execFileSync("xdotool", ["click", "1"]);
      await waitFor(`${link} to reach the handler`, () => openedLines().includes(link!));
    }
    assert.deepEqual(openedLines(), [...links, marked]);
  });
});

describe("a small window", () => {
  let app: RunningApp;
  const home = emptyHome();
  before(async () => { ({ app } = await openWorkspace(home)); });
  after(() => app?.close());

  const shown = (label: string) => app.browser.execute((l: string) =>
    document.querySelector(`aside[aria-label="${l}"]`) !== null, label);

  it("steps the side panels aside before a terminal drops under 40 columns", async () => {
    const b = app.browser;
    assert.deepEqual([await shown("File browser"), await shown("Right rail")], [true, true]);
    // The window's smallest width: room for the file sidebar and one terminal, not the rail.
    await b.setWindowSize(900, 700);
    await waitFor("the rail to step aside", async () => !(await shown("Right rail")));
    assert.equal(await shown("File browser"), true);
    await (await b.$(".xterm")).click();
    await typeText(b, "clear; echo cols=$(tput cols)=\n");
    const cols = await waitFor("the terminal's width", async () =>
      /cols=(\d+)=/.exec(await terminalText(b))?.[1]);
    assert.ok(Number(cols) >= 40, `${cols} columns`);

    await b.setWindowSize(1600, 1000);
    await waitFor("the rail to come back", () => shown("Right rail"));
  });
});

describe("typing in the wizard while the page is busy", () => {
  let app: RunningApp;
  before(async () => { app = await startApp([], { home: emptyHome() }); });
  after(() => app?.close());

  /** Where an element is on the screen: the window is undecorated, so page pixels are window pixels. */
  async function screenPoint(selector: string): Promise<{ x: number; y: number }> {
    const box = await app.browser.execute((s: string) => {
      const r = document.querySelector(s)!.getBoundingClientRect();
      return { x: Math.round(r.left + 20), y: Math.round(r.top + r.height / 2) };
    }, selector);
    return box;
  }

  it("keeps letters typed before a click on the next field in the field they were typed in", async () => {
    const b = app.browser;
    await (await b.$("button*=Open a folder")).click();
    await (await b.$("button=Next: Add AI agents")).click();
    const name = 'input[placeholder="Agent name (e.g. Claude Code)"]';
    const command = 'input[placeholder="CLI command (e.g. claude)"]';
    await (await b.$(name)).click();
    const win = appWindow();
    execFileSync("xdotool", ["windowfocus", "--sync", win]);
    const next = await screenPoint(command);

    // A page as busy as one beside several streaming agents: the main thread is free only
    // between long tasks, so keys wait while a click can go ahead of them.
    await b.execute(() => {
      const w = window as unknown as { __busy: ReturnType<typeof setInterval> };
      w.__busy = setInterval(() => { const end = performance.now() + 120; while (performance.now() < end); }, 0);
    });
    execFileSync("xdotool", ["type", "--delay", "15", "Claude Helper"]);
    execFileSync("xdotool", ["mousemove", "--window", win, String(next.x), String(next.y), "click", "1"]);
    execFileSync("xdotool", ["type", "--delay", "15", "claude"]);
    await b.execute(() => clearInterval((window as unknown as { __busy: ReturnType<typeof setInterval> }).__busy));

    const values = () => b.execute((n: string, c: string) =>
      [n, c].map((s) => (document.querySelector(s) as HTMLInputElement).value), name, command);
    await waitFor("every key typed", async () => (await values()).join("").length === "Claude Helperclaude".length);
    assert.deepEqual(await values(), ["Claude Helper", "claude"]);
  });
});
