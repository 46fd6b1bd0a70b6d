import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { emptyHome, terminalText, typeText } from "../support/workspace.ts";

// An agent's isolated worktree from the Worktrees panel: launched from the panel, its
// commands leave checkpoints, its changes are reviewed, one is discarded, a comment reaches
// its terminal, and the merge lands the rest on the base branch and removes everything else.

function git(cwd: string, ...args: string[]): string {
  return execFileSync("git", args, { cwd, encoding: "utf8" }).trim();
}

/** The texts of the elements matching `selector`. */
function texts(browser: Browser, selector: string): Promise<string[]> {
  return browser.execute((s: string) => [...document.querySelectorAll(s)].map((e) => e.textContent ?? ""), selector);
}

async function count(browser: Browser, selector: string): Promise<number> {
  return (await texts(browser, selector)).length;
}

async function alertText(browser: Browser): Promise<string> {
  return (await texts(browser, ".hv-wt [role=alert]")).join("\n");
}

async function button(browser: Browser, name: string) {
  const found = await browser.$(`button[aria-label="${name}"]`);
  return (await found.isExisting()) ? found : browser.$(`button=${name}`);
}

async function press(browser: Browser, name: string): Promise<void> {
  const target = await button(browser, name);
  await target.waitForClickable({ timeout: 15000 });
  await target.click();
}

describe("an agent in an isolated worktree", () => {
  let app: RunningApp;
  let home: string;
  let repo: string;
  let worktree = "";
  let branch = "";
  before(async () => {
    home = emptyHome();
    repo = join(home, "shop");
    mkdirSync(repo);
    git(repo, "init", "-q", "-b", "main");
    git(repo, "config", "user.name", "E2E");
    git(repo, "config", "user.email", "e2e@example.invalid");
    writeFileSync(join(repo, "README.md"), "shop\n");
    writeFileSync(join(repo, "x.txt"), "old\n");
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "start");
    app = await startApp([repo], { home });
  });
  after(() => app.close());

  it("starts from the panel in a new worktree and leaves a checkpoint per command", async () => {
    const b = app.browser;
    await waitFor("the shell prompt", async () => (await terminalText(b)).includes("$"), 20000);
    await press(b, "Worktrees");
    await waitFor("the repository's worktrees", async () =>
      (await texts(b, ".hv-wt-title")).includes("Worktrees · shop"));
    await press(b, "New agent in worktree");
    await (await b.$("form.hv-wt-form input")).setValue("echo a > a.txt");
    await press(b, "Create");

    // The panel gives way to the terminals, where the agent's pane runs its command.
    const started = await waitFor("the agent's terminal or an error", async () =>
      (await count(b, ".xterm")) === 2 ? "started" : (await alertText(b)) || undefined, 20000);
    assert.equal(started, "started");
    const listed = await waitFor("the new worktree", () => {
      const paths = git(repo, "worktree", "list", "--porcelain").split("\n")
        .filter((line) => line.startsWith("worktree ")).map((line) => line.slice(9));
      return paths.find((path) => path !== repo);
    });
    worktree = listed;
    branch = git(worktree, "branch", "--show-current");
    assert.match(branch, /^tarsel\//);
    await waitFor("the agent's first change", () => existsSync(join(worktree, "a.txt")), 20000);

    await (await b.$$(".xterm"))[1]!.click();
    await typeText(b, "echo b >> README.md\n");
    await waitFor("the second change", () => readFileSync(join(worktree, "README.md"), "utf8") === "shop\nb\n");
    await typeText(b, "rm x.txt\n");
    await waitFor("the third change", () => !existsSync(join(worktree, "x.txt")));

    await press(b, "Worktrees");
    await waitFor("three checkpoints", async () =>
      (await texts(b, ".hv-wt-checkpoints-toggle")).some((t) => t.endsWith("3 checkpoints")), 20000);
    await (await b.$(".hv-wt-checkpoints-toggle")).click();
    assert.deepEqual(await texts(b, ".hv-wt-checkpoint-label"), ["rm x.txt", "echo b >> README.md", "echo a > a.txt"]);
  });

  it("reviews the changes, discards one, and stages a comment in the agent's terminal", async () => {
    const b = app.browser;
    await press(b, "Review changes");
    await waitFor("the changed files", async () =>
      (await texts(b, ".hv-wt-file-name")).sort().join(",") === "README.md,a.txt,x.txt", 20000);
    assert.deepEqual((await texts(b, ".hv-wt-file-status")).sort(), ["A", "D", "M"]);
    await waitFor("the side-by-side diff", async () => (await count(b, ".monaco-diff-editor")) === 1, 20000);

    await (await b.$("button.hv-wt-file*=README.md")).click();
    await press(b, "Discard changes to README.md");
    await press(b, "Confirm discard of README.md");
    await waitFor("README.md back as on main", async () =>
      (await texts(b, ".hv-wt-file-name")).sort().join(",") === "a.txt,x.txt");
    assert.equal(readFileSync(join(worktree, "README.md"), "utf8"), "shop\n");

    await (await b.$("button.hv-wt-file*=a.txt")).click();
    const box = await b.$(".hv-wt-comment textarea");
    await box.click();
    await typeText(b, "say more\n");
    await waitFor("the staged note", async () =>
      (await texts(b, ".hv-wt-status")).includes("Staged in the agent's terminal: press Enter there to send."));
    await press(b, "Terminals");
    await waitFor("the comment in the agent's terminal", async () =>
      (await terminalText(b, 1)).includes("Review feedback on a.txt:1 (`a`): say more. Please address this."));
  });

  it("refuses to merge under a terminal, then merges and removes the worktree, branch and checkpoints", async () => {
    const b = app.browser;
    await press(b, "Worktrees");
    await press(b, "Commit & Merge");
    await waitFor("the refusal", async () =>
      (await alertText(b)).includes("A terminal is open inside this worktree. Close it before merging"));
    assert.ok(existsSync(join(worktree, "a.txt")));

    await press(b, "Terminals");
    await (await b.$$('button[aria-label="Close pane"]'))[1]!.click();
    await waitFor("one terminal left", async () => (await count(b, ".xterm")) === 1);
    await press(b, "Worktrees");
    await press(b, "Commit & Merge");
    await waitFor("the list again", async () =>
      (await texts(b, ".hv-wt-title")).includes("Worktrees · shop"), 20000);

    assert.equal(git(repo, "branch", "--show-current"), "main");
    assert.equal(readFileSync(join(repo, "a.txt"), "utf8"), "a\n");
    assert.equal(existsSync(join(repo, "x.txt")), false);
    assert.equal(readFileSync(join(repo, "README.md"), "utf8"), "shop\n");
    assert.equal(existsSync(worktree), false);
    assert.equal(git(repo, "branch", "--list", branch), "");
    assert.equal(git(repo, "for-each-ref", "refs/tarsel/checkpoints/"), "");
    await waitFor("only the main worktree listed", async () => (await count(b, ".hv-wt-row")) === 1);
  });
});
