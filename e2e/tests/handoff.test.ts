import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { scriptedAgent, type ScriptedAgent } from "../support/scriptedAgent.ts";
import { emptyHome, gone, processesIn, restoreSession, terminalText, typeText } from "../support/workspace.ts";

// A terminal's agent hands its work to another CLI: the brief lands beside the work with the
// secrets it saw redacted, the old agent ends, and the new one starts in the same pane and
// folder with one line pointing at the brief.

const ANTHROPIC_KEY = "sk-ant-api03-E2Efake0000KEY1111value";
const BEARER = "E2EfakeBearer0123456789abcdef";

function git(cwd: string, ...args: string[]): string {
  return execFileSync("git", args, { cwd, encoding: "utf8" }).trim();
}

/** Processes in `dir` whose command line mentions `text`. */
function processesWith(dir: string, text: string): number[] {
  return processesIn(dir).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(text);
    } catch {
      return false;
    }
  });
}

async function click(browser: Browser, selector: string): Promise<void> {
  const target = await browser.$(selector);
  await target.waitForClickable({ timeout: 15000 });
  await target.click();
}

describe("hand-off", () => {
  let app: RunningApp;
  let repo: string;
  let first: ScriptedAgent;
  let next: ScriptedAgent;
  before(async () => {
    const home = emptyHome();
    first = scriptedAgent(join(home, "agent-a"), "a", { cli: "claude" });
    next = scriptedAgent(join(home, "agent-b"), "b", { cli: "codex" });
    // The target is started by its bare name, as a user's own install would be.
    const bin = join(home, "bin");
    mkdirSync(bin);
    writeFileSync(join(bin, "codex"), `#!/bin/sh\nexec ${next.command} "$@"\n`);
    chmodSync(join(bin, "codex"), 0o755);
    for (const rc of [".zshrc", ".bashrc"]) writeFileSync(join(home, rc), `PS1='$ '\nPATH="${bin}:$PATH"\n`);

    repo = join(home, "My Shop");
    mkdirSync(repo);
    git(repo, "init", "-q", "-b", "main");
    git(repo, "config", "user.name", "E2E");
    git(repo, "config", "user.email", "e2e@example.invalid");
    writeFileSync(join(repo, "README.md"), "shop\n");
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "start the shop");
    writeFileSync(join(repo, "README.md"), "shop, half edited\n");
    writeFileSync(join(repo, "cart.ts"), "export {};\n");
    app = await startApp([repo], { home });
  });
  after(() => app.close());

  it("writes a redacted brief and hands the pane to another CLI in the same folder", async () => {
    const b = app.browser;
    await (await b.$(".xterm")).waitForExist({ timeout: 20000 });
    await restoreSession(b, [{ title: "Shop", folder: repo, layoutId: "single", agents: [first.command] }]);
    await waitFor("the first agent's prompt", async () => (await terminalText(b)).includes("? for shortcuts"), 30000);
    const [oldAgent] = await waitFor("the first agent's process", () => {
      const pids = processesWith(repo, first.stateDir);
      return pids.length > 0 && pids;
    });

    // The agent saw secrets: they reach its terminal output.
    await click(b, ".xterm");
    await typeText(b, `export ANTHROPIC_KEY=${ANTHROPIC_KEY}\n`);
    await typeText(b, `Authorization: Bearer ${BEARER}\n`);
    await first.waitForLine(/Bearer/);

    await click(b, 'button[aria-label="More actions"]');
    await click(b, "button=Hand off…");
    const dialog = await b.$('[role="dialog"][aria-label="Hand off Streamer"]');
    await dialog.waitForExist();
    assert.equal(await (await dialog.$(".hv-handoff-folder")).getText(), repo);
    await waitFor("the brief", async () =>
      (await (await dialog.$("pre")).getText()).includes("## Before you continue"), 20000);
    assert.match(await (await dialog.$("footer")).getText(), /Streamer( is still working and)? will be stopped, and the agent you pick takes over this pane\./);

    await click(b, `button[title="Run codex in ${repo} and give it the brief"]`);
    const line = await next.waitForLine(/^Read the handoff brief at /, 30000);

    const briefs = readdirSync(join(repo, ".tarsel")).filter((name) => /^handoff-\d+-my-shop\.md$/.test(name));
    assert.equal(briefs.length, 1, String(readdirSync(join(repo, ".tarsel"))));
    const path = join(repo, ".tarsel", briefs[0] as string);
    assert.equal(line, `Read the handoff brief at ${path} and continue that work.`);

    const brief = readFileSync(path, "utf8");
    assert.ok(!brief.includes(ANTHROPIC_KEY) && !brief.includes(BEARER), brief);
    assert.match(brief, /ANTHROPIC_KEY=\[redacted\]/);
    assert.match(brief, /Authorization: Bearer \[redacted\]/);
    assert.match(brief, /- Branch: `main`\n/);
    assert.match(brief, /- Uncommitted changes: 2 file\(s\)\n\n```\n M README\.md\n\?\? cart\.ts\n```\n/);
    assert.match(brief, /\n## Previous session\n\nLaunched with `.*--scripted .*`\.\n/);
    // The brief itself stays out of the project's changes.
    assert.equal(git(repo, "status", "--porcelain"), "M README.md\n?? cart.ts");

    await waitFor("the first agent to end", () => gone(oldAgent as number), 15000);
    assert.ok(processesWith(repo, next.stateDir).length > 0, "the new agent runs in the same folder");
    assert.equal(await b.execute(() => document.querySelectorAll(".hv-pane").length), 1);
    assert.equal(await b.$('[role="dialog"][aria-label="Hand off Streamer"]').isExisting(), false);
  });
});
