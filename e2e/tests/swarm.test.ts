import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { scriptedAgent, type ScriptedAgent } from "../support/scriptedAgent.ts";
import { emptyHome } from "../support/workspace.ts";

// A swarm of three roles launched in one step: each role gets a pane of the active tab, its
// system prompt as the CLI's argument and the goal as its first typed line; then one agent's
// outbox note reaches another by mail.

const GOAL = "Ship the login page";
const MAIL_TAIL = " To start a message, write a file into .tarsel/mail/outbox/ whose first line is 'to: <recipient>' " +
  "('to: you' reaches the user) and second line is 'from: <your name>'.";
const ROLES = [
  { name: "Coordinator", opening: "You are the swarm coordinator." },
  { name: "Scout", opening: "You are a scout." },
  { name: "Builder", opening: "You are a builder." },
];

/** The arguments of the running scripted agent whose state lives in `stateDir`. */
function argvOf(stateDir: string): string[] | undefined {
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    let argv: string[];
    try {
      argv = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    } catch {
      continue;
    }
    const at = argv.indexOf("--scripted");
    if (at > 0 && argv[at + 1] === stateDir) return argv;
  }
  return undefined;
}

function terminalCount(browser: Browser): Promise<number> {
  return browser.execute(() => document.querySelectorAll(".xterm").length);
}

function storedSwarm(browser: Browser): Promise<{ agents: { name: string; cliCommand: string }[]; mailbox: unknown[] }> {
  return browser.execute(() => JSON.parse(localStorage.getItem("tarsel.swarm") ?? "{}"));
}

describe("swarm", () => {
  let app: RunningApp;
  const agents = new Map<string, ScriptedAgent>();
  before(async () => {
    const home = emptyHome();
    for (const { name } of ROLES) agents.set(name, scriptedAgent(home, name.toLowerCase()));
    for (const rc of [".zshrc", ".bashrc"]) {
      writeFileSync(join(home, rc), `PS1='$ '\nPATH="${join(home, "bin")}:$PATH"\n`);
    }
    const dir = join(home, "project");
    mkdirSync(dir);
    app = await startApp([dir], { home });
  });
  after(() => app.close());

  it("launches every role into its own pane with its system prompt and the goal", async () => {
    const b = app.browser;
    await (await b.$(".xterm")).waitForExist({ timeout: 20000 });
    await (await b.$("button=Fleet")).click();
    await (await b.$('[role="tab"]*=Swarm')).click();
    await (await b.$("p=Add roles above to assemble your swarm, then launch them all at once.")).waitForExist();
    await (await b.$('input[placeholder="What should the swarm accomplish?"]')).setValue(GOAL);
    for (const { name } of ROLES) await (await b.$(`button=${name}`)).click();
    await (await b.$("span=R:0/3 agents")).waitForExist();

    // The roles start "claude"; each gets its own scripted stand-in by the same name.
    const swarm = await storedSwarm(b);
    assert.deepEqual(swarm.agents.map((a) => [a.name, a.cliCommand]), ROLES.map((r) => [r.name, "claude"]));
    await b.execute((commands: Record<string, string>) => {
      const record = JSON.parse(localStorage.getItem("tarsel.swarm") ?? "{}");
      for (const agent of record.agents) agent.cliCommand = commands[agent.name];
      localStorage.setItem("tarsel.swarm", JSON.stringify(record));
    }, Object.fromEntries(ROLES.map(({ name }) => [name, `claude --scripted ${agents.get(name)!.stateDir}`])));
    await b.refresh();
    await (await b.$(".xterm")).waitForExist({ timeout: 20000 });
    await (await b.$("button=Fleet")).click();
    await (await b.$('[role="tab"]*=Swarm')).click();
    await (await b.$("button*=Launch swarm")).click();

    for (const { name, opening } of ROLES) {
      const agent = agents.get(name)!;
      await agent.waitForLine(new RegExp(`^Goal: ${GOAL}$`), 45000);
      const argv = argvOf(agent.stateDir) ?? [];
      const prompt = argv[argv.indexOf("--append-system-prompt") + 1] ?? "";
      assert.ok(prompt.startsWith(opening) && prompt.endsWith(MAIL_TAIL), `${name}: ${argv.join(" | ")}`);
    }
    const panes = await terminalCount(b);

    // Back in the swarm panel every role is bound to a live pane, and the log names the last one.
    await (await b.$("button=Fleet")).click();
    await (await b.$("p=Tarsel to Builder: Dispatched builder: Builder")).waitForExist();
    const statuses = await b.execute(() =>
      [...document.querySelectorAll('[aria-label="Swarm agents"] [data-status]')].map((el) => el.textContent));
    assert.equal(statuses.length, 3);
    assert.ok(statuses.every((status) => status !== "pending"), statuses.join(","));

    // A second launch leaves running agents alone: no new pane, no new log entry.
    await (await b.$("button*=Launch swarm")).click();
    assert.equal((await storedSwarm(b)).mailbox.length, 3);
    assert.equal(await terminalCount(b), panes);
  });

  it("delivers the coordinator's outbox note to the builder by mail", async () => {
    agents.get("Coordinator")!.sendMail("builder-1", "Build the login form.", "coordinator-1");
    const pointer = await agents.get("Builder")!.waitForLine(/^Mail from /, 30000);
    assert.match(pointer, /coordinator/i);
    assert.ok(!agents.get("Scout")!.lines().some((line) => line.startsWith("Mail from ")));
  });
});
