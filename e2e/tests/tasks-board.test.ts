import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { startPlatformService, type PlatformService } from "../support/platformService.ts";
import { signInWithKey } from "../support/signIn.ts";
import { emptyHome } from "../support/workspace.ts";

// The task board against a real service: projects and tasks reach it, cards move between
// columns under a real pointer, and tasks start agents in a pane or in a new worktree.

const readLines = (file: string) => (existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : []);

async function openBoard(b: Browser): Promise<void> {
  await (await (await b.$('[aria-label="Centre panel"]')).$("button*=Fleet")).click();
  // The Fleet shows the board as its Queue section.
  await b.execute(() =>
    ([...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent?.includes("Queue")) as HTMLElement | undefined)
      ?.click());
  await (await b.$('section[aria-label="Kanban"]')).waitForDisplayed();
}

/** Where an element's centre is, in window coordinates. */
const centreOf = (b: Browser, selector: string) =>
  b.execute((s: string) => {
    const r = document.querySelector(s)!.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + Math.min(r.height / 2, 40)) };
  }, selector);

const columnOf = (b: Browser, text: string) =>
  b.execute((t: string) => {
    const card = [...document.querySelectorAll(".hv-task-card")].find((c) => c.textContent?.includes(t));
    return card?.closest("[data-status]")?.getAttribute("data-status") ?? null;
  }, text);

describe("task board", () => {
  let service: PlatformService;
  let app: RunningApp;
  let key: string;
  const home = emptyHome();
  const dir = join(home, "project");
  const runs = join(home, "agent-runs");
  const input = join(home, "agent-input");

  const api = async (path: string) => {
    const reply = await fetch(`${service.origin}${path}`, { headers: { Authorization: `Bearer ${key}` } });
    assert.equal(reply.status, 200, path);
    return reply.json();
  };
  const serviceTasks = async () => {
    const [project] = (await api("/api/projects")) as { id: string; name: string }[];
    if (!project) return [];
    return (await api(`/api/projects/${project.id}/tasks`)) as { instructions: string; status: string }[];
  };
  const serviceStatus = async (instructions: string) =>
    (await serviceTasks()).find((t) => t.instructions === instructions)?.status;

  before(async () => {
    const bin = join(home, "bin");
    mkdirSync(bin);
    // Stands in for the agent CLI: notes where it runs and every line it is given.
    writeFileSync(join(bin, "claude"), [
      "#!/bin/sh",
      `printf '%s\\n' "$PWD" >> '${runs}'`,
      `while IFS= read -r line; do printf '%s\\n' "$line" >> '${input}'; done`,
      "",
    ].join("\n"));
    chmodSync(join(bin, "claude"), 0o755);
    for (const rc of [".zshrc", ".bashrc"]) writeFileSync(join(home, rc), `PS1='$ '\nPATH="${bin}:$PATH"\n`);
    mkdirSync(dir);
    const git = (...args: string[]) => execFileSync("git", ["-C", dir, ...args], { encoding: "utf8" });
    git("init", "-q", "-b", "main");
    writeFileSync(join(dir, "README.md"), "hello\n");
    git("add", ".");
    git("-c", "user.name=T", "-c", "user.email=t@example.test", "commit", "-qm", "first");

    service = await startPlatformService();
    key = service.createUserWithKey("tasks@example.test", 100);
    process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
    app = await startApp([dir], { home });
    await (await app.browser.$(".xterm")).waitForExist({ timeout: 20000 });
    await signInWithKey(app.browser, key);
  });

  after(async () => {
    await app?.close();
    service?.stop();
    delete process.env.TARSEL_PLATFORM_ORIGIN;
  });

  it("creates a project and two tasks on the service", async () => {
    const b = app.browser;
    await openBoard(b);
    await (await b.$('button[title="Active platform project"]')).click();
    await (await b.$("p=No projects yet.")).waitForExist();
    await (await b.$("button*=New project")).click();
    await (await b.$('input[placeholder="New project name"]')).setValue("Launch");
    await b.keys("Enter");
    await waitFor("the project chosen", async () =>
      (await b.execute(() => document.querySelector('button[title="Active platform project"]')?.textContent)) === "Launch");

    for (const text of ["Write the release notes", "Fix the flaky upload test"]) {
      await (await b.$("button=Task")).click();
      await (await b.$('textarea[placeholder="What should the agent do?"]')).setValue(text);
      await (await b.$("button=Save")).click();
      await (await b.$('[role="dialog"][aria-label="Task"]')).waitForExist({ reverse: true });
    }
    await waitFor("both tasks on the service", async () => (await serviceTasks()).length === 2);
    assert.deepEqual((await api("/api/projects")).map((p: { name: string }) => p.name), ["Launch"]);
    assert.deepEqual(
      (await serviceTasks()).map((t) => [t.instructions, t.status]).sort(),
      [["Fix the flaky upload test", "TODO"], ["Write the release notes", "TODO"]],
    );
  });

  it("moves a card to another column by dragging it", async () => {
    const b = app.browser;
    const card = '.hv-task-card[data-task-id]';
    const id = await b.execute((s: string) =>
      [...document.querySelectorAll(s)].find((c) => c.textContent?.includes("Write the release notes"))
        ?.getAttribute("data-task-id"), card);
    const from = await centreOf(b, `.hv-task-card[data-task-id="${id}"]`);
    const to = await centreOf(b, 'section[data-status="in-progress"] .hv-task-cards');
    // Real pointer events on the X server, in small steps as a hand moves.
    const win = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Tarsel$"], { encoding: "utf8" })
      .trim().split("\n")[0]!;
    const move = (x: number, y: number) =>
      execFileSync("xdotool", ["mousemove", "--window", win, String(x), String(y)]);
    move(from.x, from.y);
    // The card under the pointer turns draggable.
    await waitFor("the card ready to drag", () =>
      b.execute((s: string) => document.querySelector(s)?.getAttribute("aria-roledescription") === "draggable",
        `.hv-task-card[data-task-id="${id}"]`));
    execFileSync("xdotool", ["mousedown", "1"]);
    for (let step = 1; step <= 10; step++) {
      move(Math.round(from.x + ((to.x - from.x) * step) / 10), Math.round(from.y + ((to.y - from.y) * step) / 10));
      await new Promise((resolve) => setImmediate(resolve));
    }
    await (await b.$(".hv-task-card-lifted")).waitForExist();
    execFileSync("xdotool", ["mouseup", "1"]);

    await waitFor("the card in In Progress", async () => (await columnOf(b, "Write the release notes")) === "in-progress");
    await waitFor("the move on the service", async () => (await serviceStatus("Write the release notes")) === "IN_PROGRESS");
    assert.equal(await columnOf(b, "Fix the flaky upload test"), "todo");
  });

  it("sends a task to a terminal, where the agent receives its instructions", async () => {
    const b = app.browser;
    const card = ".hv-task-card*=Fix the flaky upload test";
    // A card under the pointer is redrawn as a draggable one. A driver's click moves and
    // presses in one go and can press the old card and release on the new one, which is no
    // click; a person's press comes frames after the pointer arrived. So arrive first.
    await (await b.$(card)).moveTo();
    await b.executeAsync((done: () => void) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
    await (await b.$(card)).click();
    await (await b.$('textarea[placeholder="Context, links, prior findings the agent should know…"]'))
      .setValue("It fails on slow disks");
    await (await b.$("button=Send to terminal")).click();
    await (await b.$('[role="dialog"][aria-label="Task"]')).waitForExist({ reverse: true });

    // The agent reads the instructions, then the knowledge after a blank line.
    await waitFor("the agent's instructions", () =>
      readLines(input).join("|").includes("Fix the flaky upload test|It fails on slow disks"), 30000);
    assert.equal(readLines(runs).length, 1);
    assert.match(readLines(runs)[0]!, /\/project$/);
    await waitFor("the task in progress on the service", async () =>
      (await serviceStatus("Fix the flaky upload test")) === "IN_PROGRESS");
  });

  it("starts a task in an isolated worktree on a branch of its own", async () => {
    const b = app.browser;
    await openBoard(b);
    await (await b.$("button=Task")).click();
    await (await b.$('textarea[placeholder="What should the agent do?"]')).setValue("Refactor the parser");
    await (await b.$("button=Isolated worktree")).click();
    await (await b.$('[role="dialog"][aria-label="Task"]')).waitForExist({ reverse: true, timeout: 30000 });

    await waitFor("the agent in the worktree", () => readLines(runs).length === 2, 30000);
    const worktree = readLines(runs)[1]!;
    const listed = execFileSync("git", ["-C", dir, "worktree", "list", "--porcelain"], { encoding: "utf8" });
    assert.ok(listed.includes(`worktree ${worktree}\n`), listed);
    assert.ok(listed.includes("branch refs/heads/tarsel/refactor-the-parser"), listed);
    assert.notEqual(worktree, dir);
    await waitFor("the instructions in the worktree agent", () => readLines(input).includes("Refactor the parser"), 30000);
    await waitFor("the task in progress on the service", async () =>
      (await serviceStatus("Refactor the parser")) === "IN_PROGRESS");
  });
});
