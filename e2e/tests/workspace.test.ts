import assert from "node:assert/strict";
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { chmodSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { ROOT, startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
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

/** Processes running the stand-in agent script. */
function agentsRunning(): number[] {
  return readdirSync("/proc").filter((d) => /^\d+$/.test(d)).map(Number).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("agent.sh");
    } catch {
      return false;
    }
  });
}

/** Every file under `dir`, recursively; missing folders give nothing. */
function filesUnder(dir: string): string[] {
  try {
    return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
      const path = join(dir, entry.name);
      return entry.isDirectory() ? filesUnder(path) : [path];
    });
  } catch {
    return [];
  }
}

/**
 * Waits until WebKit has written `text` into the page's local storage on disk: its
 * network process writes a little after the page's change, and the app is killed next.
 */
async function waitForStored(home: string, text: string): Promise<void> {
  const encodings = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  await waitFor(`local storage holding ${text}`, () =>
    filesUnder(join(home, ".local", "share")).some((file) => {
      try {
        const data = readFileSync(file);
        return encodings.some((e) => data.includes(e));
      } catch {
        return false;
      }
    }));
}

async function killAndWait(app: RunningApp): Promise<void> {
  for (const pid of app.pids()) process.kill(pid, "SIGKILL");
  await waitFor("the application to go", () => app.pids().length === 0);
  await app.close();
}

describe("a folder given on the command line", () => {
  let app: RunningApp;
  let home: string;
  let dir: string;
  before(async () => {
    home = emptyHome();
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

  it("starts the fresh pane left behind in the home folder, not the app's own", async () => {
    // The only pane was closed above; its replacement has no folder of its own.
    await waitFor("a shell in the home folder", () => shellsIn(home).length === 1);
    const folder = await (await app.browser.$(".hv-pane-folder")).getProperty("textContent");
    assert.equal(folder, "~");
  });

  it("keeps the centre panel's choice across tab switches", async () => {
    const b = app.browser;
    await (await b.$('button[aria-label="New tab"]')).click();
    // The new tab opens on home; the recent folder fills it.
    await (await b.$(`button.hv-home-recent[title="${dir}"]`)).click();
    const tabs = () => b.$$('[role="tablist"] [role="tab"]');
    await waitFor("two tabs", async () => (await tabs()).length === 2);
    await (await b.$("button=Mail")).click();
    for (const index of [0, 1]) {
      await (await tabs())[index]!.click();
      await waitFor(`tab ${index} active`, async () =>
        (await (await tabs())[index]!.getAttribute("aria-selected")) === "true");
      assert.equal(await (await b.$("button=Mail")).getAttribute("aria-pressed"), "true");
    }
  });
});

/** A recorded agent CLI's raw output, as a file a script can print. */
function recordedScreen(name: string, into: string): string {
  const file = join(ROOT, "web/workspace/blocks/recordings/agents", `${name}.json`);
  const recording = JSON.parse(readFileSync(file, "utf8")) as { events: { output?: string }[] };
  const path = join(into, `${name}.out`);
  writeFileSync(path, recording.events.map((e) => e.output ?? "").join(""));
  return path;
}

function footerWords(browser: Browser): Promise<string[]> {
  return browser.execute(() =>
    [...document.querySelectorAll(".hv-pane-footer-word")].map((w) => w.textContent ?? ""));
}

describe("agent panes that tell the truth", () => {
  const home = emptyHome();
  let app: RunningApp | undefined;

  before(() => {
    const script = (name: string, lines: string[]) => {
      writeFileSync(join(home, name), ["#!/bin/sh", ...lines, ""].join("\n"));
      chmodSync(join(home, name), 0o755);
      return join(home, name);
    };
    script("quick.sh", ["printf 'agent done\\n'", "exit 3"]);
    script("boxed.sh", [`cat '${recordedScreen("gemini-trust", home)}'`, "sleep 600"]);
    // A stand-in named like the real CLI, so the pane knows the agent: it replays Claude Code
    // back at its prompt after a reply (its title says it is idle).
    mkdirSync(join(home, "bin"));
    script("bin/claude", [`cat '${recordedScreen("claude-idle", home)}'`, "sleep 600"]);
    writeFileSync(join(home, ".zshrc"), `PS1='$ '\nPATH="${join(home, "bin")}:$PATH"\n`);
  });
  after(async () => {
    if (app) await app.close();
  });

  it("end an agent's block with its status, show a missing CLI as exited, read a boxed question " +
    "and an agent idle at its prompt",
    async () => {
      app = await startApp([], { home });
      const b = app.browser;
      await (await b.$("button*=Open a folder")).click();
      await (await b.$("button*=4 terminals")).click();
      await (await b.$("button=Next: Add AI agents")).click();
      const agents: [string, string][] = [
        ["Quick", join(home, "quick.sh")],
        ["Missing", "tarsel-no-such-agent"],
        ["Boxed", join(home, "boxed.sh")],
        ["Claude", "claude"],
      ];
      const names = await b.$$('input[placeholder="Agent name (e.g. Claude Code)"]');
      const commands = await b.$$('input[placeholder="CLI command (e.g. claude)"]');
      for (const [i, [name, command]] of agents.entries()) {
        await names[i]!.setValue(name);
        await commands[i]!.setValue(command);
      }
      await (await b.$("button*=Launch workspace")).click();

      await waitFor("the agents to settle", async () => {
        const words = await footerWords(b);
        return words.join() === "exited,exited,needs you,idle at its prompt";
      }, 30000);
      assert.match(await terminalText(b, 1), /tarsel-no-such-agent/);
      assert.match(await terminalText(b, 1), /not found/);

      // The first pane is active: its later commands get blocks of their own.
      await (await b.$$(".xterm"))[0]!.click();
      await typeText(b, "echo after\n");
      await waitFor("the block of the later command", async () =>
        (await blocks(b)).some((x) => x.command === "echo after" && x.status === "exit status 0"));
      assert.deepEqual((await blocks(b)).map((x) => [x.command, x.status, x.output.trim()]), [
        [join(home, "quick.sh"), "exit status 3", "agent done"],
        ["echo after", "exit status 0", "after"],
      ]);
      assert.ok(!(await terminalText(b, 0)).includes("__tarsel"), await terminalText(b, 0));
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

  it("brings the same tabs back after a restart, the agent started again", async () => {
    await waitForStored(home, '"agent":{"name":"Asker"');
    await killAndWait(app!);
    app = await startApp([], { home });
    const b = app.browser;
    await waitFor("the restored terminals", async () => (await b.$$(".xterm")).length === 4, 20000);
    const titles = await b.execute(() =>
      [...document.querySelectorAll(".hv-tab-title")].map((t) => t.textContent));
    assert.deepEqual(titles, ["Workspace"]);
    assert.equal(await (await b.$$(".hv-pane"))[0]!.getAttribute("aria-label"), "Asker");
    await waitFor("the agent to run again", async () =>
      (await terminalText(b, 0)).includes("Ready for a task"), 20000);
    await waitFor("its pane to be working", async () =>
      /needs you|working/.test(await (await b.$(".hv-pane-footer-word")).getText()));
  });

  it("asks before going home, then closes the workspace for good", async () => {
    const b = app!.browser;
    await (await b.$('button[aria-label="Home (closes the workspace)"]')).click();
    assert.equal(await b.getAlertText(), "1 agent is still running. Going home closes the " +
      "workspace, stops it and discards the output. Close anyway?");
    await b.acceptAlert();
    await (await b.$("button*=Open a folder")).waitForExist();
    await waitFor("the agent to stop", () => agentsRunning().length === 0);
    assert.equal((await b.$$(".xterm")).length, 0);

    await waitForStored(home, '"lastTabs":[]');
    await killAndWait(app!);
    app = await startApp([], { home });
    const next = app.browser;
    await (await next.$("button*=Open a folder")).waitForExist({ timeout: 15000 });
    assert.equal((await next.$$(".xterm")).length, 0);
    assert.deepEqual(agentsRunning(), []);
  });
});
