import assert from "node:assert/strict";
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { scriptedAgent, type ScriptedAgent } from "../support/scriptedAgent.ts";
import { emptyHome } from "../support/workspace.ts";

// Agent mail between two scripted agents in one folder: notes through inbox files and typed
// pointer lines, notes to the user, and the loop guard that stops a ping-pong.

const POINTER = /^Mail from (\S+): read (\.tarsel\/mail\/inbox\/\d+-(\S+)-to-(\S+)\.md) and act on it\. /;

/** Restores one tab whose panes run the given agents, and waits for their terminals. */
async function openAgents(browser: Browser, folder: string, agents: { name: string; command: string }[]) {
  const tab = {
    title: "Mail", folder, layoutId: "split", mode: "space",
    panes: agents.map((a) => ({ agent: { name: a.name, cliCommand: a.command } })),
  };
  await browser.execute((record: string) => localStorage.setItem("tarsel.settings", record),
    JSON.stringify({ lastTabs: [tab], lastSession: tab, lastActiveTab: 0 }));
  await browser.refresh();
  await waitFor("the agents' terminals", async () => (await browser.$$(".xterm")).length === agents.length, 20000);
}

const inbox = (folder: string) => {
  const path = join(folder, ".tarsel/mail/inbox");
  return existsSync(path) ? readdirSync(path) : [];
};
const outbox = (folder: string) => {
  const path = join(folder, ".tarsel/mail/outbox");
  return existsSync(path) ? readdirSync(path) : [];
};

function pageText(browser: Browser, selector: string): Promise<string> {
  return browser.execute((s: string) => document.querySelector(s)?.textContent ?? "", selector);
}

describe("agent mail", () => {
  const home = emptyHome();
  const dir = join(home, "project");
  let app: RunningApp;
  let alpha: ScriptedAgent;
  let beta: ScriptedAgent;
  let dunst: ChildProcess | undefined;
  let monitor: ChildProcess | undefined;
  let notified = "";

  before(async () => {
    mkdirSync(dir);
    alpha = scriptedAgent(home, "alpha");
    beta = scriptedAgent(home, "beta", { start: "busy" });
    dunst = spawn("dunst", [], { stdio: "ignore" });
    monitor = spawn("dbus-monitor", ["--session", "interface='org.freedesktop.Notifications'"]);
    monitor.stdout?.on("data", (d: Buffer) => { notified += d.toString(); });
    app = await startApp([], { home });
    await openAgents(app.browser, dir, [
      { name: "Alpha", command: alpha.command },
      { name: "Beta", command: beta.command },
    ]);
  });
  after(async () => {
    await app?.close();
    for (const p of [monitor, dunst]) p?.kill("SIGTERM");
  });

  it("saves a note into the recipient's inbox and types its pointer line only once it is at its prompt", async () => {
    const b = app.browser;
    alpha.sendMail("beta-1", "Please review the parser.", "alpha-1");
    const [file] = await waitFor("the note in the inbox", () => {
      const files = inbox(dir).filter((f) => f.endsWith("-alpha-1-to-beta-1.md"));
      return files.length > 0 && files;
    });
    await waitFor("the outbox file to be taken", () => outbox(dir).length === 0);
    const text = readFileSync(join(dir, ".tarsel/mail/inbox", file!), "utf8");
    assert.match(text, /^# Message from alpha-1\n\nto: beta-1\nfrom: alpha-1\nsent: \S+Z\n/);
    assert.ok(text.endsWith("\n\nPlease review the parser.\n"), text);

    // Beta is busy: the note waits, and says why.
    await (await b.$("button=Mail")).click();
    await waitFor("the held note in the Mail panel", async () =>
      (await pageText(b, ".hv-mail")).includes("beta-1 is not in an agent session right now. Delivered when it is."));
    assert.deepEqual(beta.lines(), []);
    // Its pane wears its handle and the count of what waits for it.
    assert.deepEqual(await b.execute(() => {
      const pane = document.querySelector('.hv-pane[aria-label="Beta"]');
      return [pane?.querySelector(".hv-pane-mail-handle")?.textContent,
        pane?.querySelector('[aria-label="1 notes waiting"]')?.textContent];
    }), ["beta-1", "1"]);

    beta.show("prompt");
    const line = await beta.waitForLine(POINTER);
    assert.equal(line, `Mail from alpha-1: read .tarsel/mail/inbox/${file} and act on it. To reply, write ` +
      '.tarsel/mail/outbox/reply.md with first line "to: alpha-1" and second line "from: beta-1".');
    await waitFor("the note shown as delivered", async () =>
      !(await pageText(b, ".hv-mail")).includes("not in an agent session"));
    assert.deepEqual(alpha.lines(), []);
  });

  it("shows a note to the user in the Mail panel and on the desktop", async () => {
    const b = app.browser;
    beta.sendMail("You", "All tests pass.\nDetails in the log.", "beta-1");
    await waitFor("the desktop notification", () =>
      notified.includes("Mail from beta-1") && notified.includes("All tests pass."));
    const thread = await b.$('button[aria-label="Thread between beta-1 and you"]');
    await thread.click();
    await waitFor("the note in the conversation", async () =>
      (await pageText(b, '[aria-label="Conversation between beta-1 and you"]')).includes("Details in the log."));
    await waitFor("the outbox file to be taken", () => outbox(dir).length === 0);
  });

  it("stops two agents that answer each other after six notes, until the user lets them go on", async () => {
    const b = app.browser;
    alpha.setReply("pong");
    beta.setReply("ping");
    const typed = () => [...alpha.lines(), ...beta.lines()].filter((l) => POINTER.test(l));
    // With the note delivered above, this is the pair's second; the sixth is alpha-1's, so
    // beta-1's answer to it is the one held back.
    alpha.sendMail("beta-1", "Your turn.", "alpha-1");
    await waitFor("the loop guard's notification", () =>
      notified.includes("beta-1 and alpha-1 are going back and forth"), 60000);
    assert.ok(notified.includes("6 notes in 10 minutes. Open Mail to let them continue."));
    await waitFor("the paused note in the Mail panel", async () => {
      const entry = await b.$('button[aria-label="Thread between alpha-1 and beta-1"]');
      if (!(await entry.isExisting())) return false;
      await entry.click();
      return (await pageText(b, ".hv-mail-banner")).includes(
        "These two traded 6 notes in 10 minutes, so the rest is waiting for you.");
    });
    assert.equal(typed().length, 6, typed().join("\n"));
    assert.match(await pageText(b, ".hv-mail-guard"), /^6 of 6 notes/);

    await (await b.$("button=Deliver it now")).click();
    await waitFor("the released note to be typed", () => typed().length === 7);
    // Its answer is held back again.
    await waitFor("the answer to wait again", async () =>
      (await pageText(b, ".hv-mail-banner")).includes("so the rest is waiting for you"));
    assert.equal(typed().length, 7);
  });
});
