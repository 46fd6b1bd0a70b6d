import assert from "node:assert/strict";
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { emptyHome, shellsIn } from "../support/workspace.ts";

// Workspaces with real shells: a folder from the command line, typed commands cut into
// blocks, the wizard with an agent, attention and notifications, closing and restoring.

/** Types text one key at a time (WebDriver drops a key repeated within one action). */
async function typeText(browser: Browser, text: string): Promise<void> {
  for (const ch of text) await browser.keys(ch === "\n" ? ["Enter"] : [ch]);
}

function terminalText(browser: Browser, index = 0): Promise<string> {
  return browser.execute((i: number) =>
    [...document.querySelectorAll(".xterm-rows")][i]?.textContent ?? "", index);
}

interface BlockView { command: string; status: string; output: string }

function blocks(browser: Browser): Promise<BlockView[]> {
  return browser.execute(() => [...document.querySelectorAll(".hv-block")].map((b) => ({
    command: b.querySelector(".hv-block-command")?.textContent ?? "",
    status: b.querySelector(".hv-block-status")?.getAttribute("aria-label") ?? "",
    output: b.querySelector(".hv-block-output")?.textContent ?? "",
  })));
}

async function killAndWait(app: RunningApp): Promise<void> {
  for (const pid of app.pids()) process.kill(pid, "SIGKILL");
  await waitFor("the application to go", () => app.pids().length === 0);
  await app.close();
}

describe("a folder given on the command line", () => {
  let app: RunningApp;
  let dir: string;
  before(async () => {
    const home = emptyHome();
    dir = join(home, "project");
    mkdirSync(dir);
    app = await startApp([dir], { home });
  });
  after(() => app.close());

  it("opens a workspace whose shell turns commands into blocks", async () => {
    const b = app.browser;
    const term = await b.$(".xterm");
    await term.waitForExist({ timeout: 15000 });
    await waitFor("the shell prompt", async () => (await terminalText(b)).includes("$"), 15000);
    await term.click();
    await typeText(b, "echo hello\n");
    await waitFor("the echo block", async () =>
      (await blocks(b)).some((x) => x.command === "echo hello" && x.status === "exit status 0"));
    const first = (await blocks(b)).find((x) => x.command === "echo hello")!;
    assert.equal(first.output.trim(), "hello");
    // The integration line the pane typed stays out of sight and out of the blocks.
    assert.ok(!(await terminalText(b)).includes("__tarsel"), await terminalText(b));
    assert.deepEqual((await blocks(b)).map((x) => x.command), ["echo hello"]);

    await typeText(b, "false\n");
    await waitFor("the failing block", async () =>
      (await blocks(b)).some((x) => x.command === "false" && x.status === "exit status 1"));
    const failure = await b.$(".hv-block-status-failure");
    assert.ok(await failure.isDisplayed());
  });

  it("kills the shell when its pane is closed", async () => {
    const b = app.browser;
    await waitFor("the pane's shell", () => shellsIn(dir).length === 1);
    const [pid] = shellsIn(dir);
    await (await b.$('button[aria-label="Close pane"]')).click();
    await waitFor("the shell to end", () => {
      try {
        return readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
      } catch {
        return true;
      }
    });
  });
});

describe("the wizard with an agent", () => {
  const home = emptyHome();
  let app: RunningApp | undefined;
  let dunst: ChildProcess | undefined;
  let monitor: ChildProcess | undefined;
  let monitored = "";
  let other: ChildProcess | undefined;

  before(async () => {
    dunst = spawn("dunst", [], { stdio: "ignore" });
    monitor = spawn("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications'"]);
    monitor.stdout?.on("data", (d: Buffer) => { monitored += d.toString(); });
    // An agent stand-in that asks the way agent CLIs do and reports what it was told.
    writeFileSync(join(home, "agent.sh"), [
      "#!/bin/sh",
      "printf 'Ready for a task\\n'",
      "read -r task",
      "printf 'TASK: %s\\n' \"$task\"",
      "printf 'Do you want to proceed?\\n> 1. Yes\\n  2. No\\n'",
      "read -r answer",
      "",
    ].join("\n"));
    chmodSync(join(home, "agent.sh"), 0o755);
  });
  after(async () => {
    if (app) await app.close();
    for (const p of [monitor, dunst, other]) p?.kill("SIGTERM");
  });

  it("launches a quad layout whose first pane runs the agent with its prompt", async () => {
    app = await startApp([], { home });
    const b = app.browser;
    await (await b.$("button*=Open a folder")).click();
    await (await b.$("button*=4 terminals")).click();
    await (await b.$("button=Next: Add AI agents")).click();
    await (await b.$('input[placeholder="Agent name (e.g. Claude Code)"]')).setValue("Asker");
    await (await b.$('input[placeholder="CLI command (e.g. claude)"]')).setValue(join(home, "agent.sh"));
    await (await b.$('[placeholder="Initial prompt / task (optional)"]')).setValue("fix the tests");
    // The window goes to the background so the agent's question becomes a notification.
    other = spawn("xmessage", ["-name", "tarsel-e2e-other", "-geometry", "+1700+0", "other"]);
    await (await b.$("button*=Launch workspace")).click();

    await waitFor("four terminals", async () =>
      (await b.$$(".xterm")).length === 4, 20000);
    await waitFor("another window to take the focus", () => {
      try {
        execFileSync("xdotool", ["search", "--name", "tarsel-e2e-other", "windowfocus"]);
        return true;
      } catch {
        return false;
      }
    });
    await waitFor("the prompt to reach the agent", async () =>
      (await terminalText(b, 0)).includes("TASK: fix the tests"), 20000);
    await waitFor("the pane to need the user", async () =>
      (await (await b.$(".hv-pane-footer-word")).getText()) === "needs you", 10000);
    await waitFor("the desktop notification", () =>
      monitored.includes("Asker needs your input"), 10000);
    assert.ok(!monitored.includes("Asker finished"));
  });

  it("brings the same tabs back after a restart", async () => {
    // WebKit writes local storage from its network process shortly after the change.
    await new Promise((r) => setTimeout(r, 1500));
    await killAndWait(app!);
    app = await startApp([], { home });
    const b = app.browser;
    await waitFor("the restored terminals", async () => (await b.$$(".xterm")).length === 4, 20000);
    const titles = await b.execute(() =>
      [...document.querySelectorAll(".hv-tab-title")].map((t) => t.textContent));
    assert.deepEqual(titles, ["Workspace"]);
  });
});
