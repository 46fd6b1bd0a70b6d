// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";

import { resetPersistWarningsForTests } from "../../foundation/persist";
import {
  deliverPaused,
  isSafeToType,
  readOutbox,
  releaseThread,
  retryHeld,
  send,
  setPausedAndDeliver,
  type MailDeps,
} from "./delivery";
import type { MailAgent } from "./mailAgents";
import { createMailStore, type MailStore } from "./mailStore";

const agent = (handle: string, extra: Partial<MailAgent> = {}): MailAgent => ({
  paneId: `pane-${handle}`, tabId: "tab-1", handle, name: handle, cwd: `/w/${handle}`, live: true,
  color: "orange", ...extra,
});

/** Deps over a fake clock that record what was written, typed and notified. */
function fakeDeps(agents: MailAgent[]) {
  const log = {
    files: [] as { name: string; text: string; folder: string }[],
    typed: [] as [string, string][],
    submitted: [] as string[],
    notes: [] as [string, string][],
  };
  const state = { agents, now: 1_000_000, mounted: true, failWrite: null as string | null, fallback: false };
  const deps: MailDeps = {
    agents: () => state.agents,
    write: async (name, text, folder) => {
      if (state.failWrite) throw new Error(state.failWrite);
      log.files.push({ name, text, folder });
      return state.fallback
        ? { path: `/home/u/.tarsel/${name}`, usedFallback: true }
        : { path: `${folder}/.tarsel/${name}`, usedFallback: false };
    },
    inject: (paneId, text) => {
      if (!state.mounted) return false;
      log.typed.push([paneId, text]);
      return true;
    },
    submit: (paneId) => log.submitted.push(paneId),
    now: () => state.now,
    notify: (title, body) => log.notes.push([title, body]),
    guard: { cap: 6, windowMs: 600_000 },
  };
  return { deps, log, state };
}

let store: MailStore;
beforeEach(() => {
  localStorage.clear();
  resetPersistWarningsForTests();
  store = createMailStore();
});

describe("sending", () => {
  it("saves the inbox file in the recipient's folder and types the pointer line, then Enter", async () => {
    const { deps, log } = fakeDeps([agent("claude-1"), agent("codex-1")]);
    const m = await send(store, deps, { from: "codex-1", to: "claude-1", body: "  Run the tests.\n" });
    expect(log.files).toEqual([{
      name: "mail/inbox/1000000-codex-1-to-claude-1.md",
      folder: "/w/claude-1",
      text: [
        "# Message from codex-1", "", "to: claude-1", "from: codex-1", "sent: 1970-01-01T00:16:40.000Z",
        'reply: write a file into .tarsel/mail/outbox/ with first line "to: codex-1" and second line "from: claude-1"',
        "", "Run the tests.", "",
      ].join("\n"),
    }]);
    expect(log.typed).toEqual([["pane-claude-1",
      "Mail from codex-1: read .tarsel/mail/inbox/1000000-codex-1-to-claude-1.md and act on it. " +
      'To reply, write .tarsel/mail/outbox/reply.md with first line "to: codex-1" and second line "from: claude-1".']]);
    expect(log.submitted).toEqual(["pane-claude-1"]);
    expect(m).toMatchObject({ status: "delivered", path: "/w/claude-1/.tarsel/mail/inbox/1000000-codex-1-to-claude-1.md" });
    expect(store.getState().messages).toEqual([m]);
  });

  it("hands notes to the user at once and tells the desktop", async () => {
    const { deps, log } = fakeDeps([agent("claude-1")]);
    const m = await send(store, deps, { from: "claude-1", to: "you", body: `${"x".repeat(200)}\nmore` });
    expect(m.status).toBe("delivered");
    expect(log.notes).toEqual([["Mail from claude-1", "x".repeat(140)]]);
    expect(log.files).toEqual([]);
  });

  it("types the full path of a file that went to the home folder, and the user form of the reply", async () => {
    const { deps, log, state } = fakeDeps([agent("claude-1")]);
    state.fallback = true;
    await send(store, deps, { from: "you", to: "claude-1", body: "hi" });
    expect(log.typed[0]![1]).toBe("Mail from the user: read /home/u/.tarsel/mail/inbox/1000000-you-to-claude-1.md " +
      'and act on it. To reply, write .tarsel/mail/outbox/reply.md with first line "to: you".');
  });

  it.each([
    ["no such agent", "nobody-1", null, { status: "unroutable", note: "No agent is called nobody-1" }],
    ["a file that cannot be saved", "claude-1", "disk full",
      { status: "unroutable", note: "Could not save the message: disk full" }],
  ])("records %s as unroutable and types nothing", async (_case, to, failWrite, expected) => {
    const { deps, log, state } = fakeDeps([agent("claude-1")]);
    state.failWrite = failWrite;
    expect(await send(store, deps, { from: "you", to, body: "hi" })).toMatchObject(expected);
    expect(store.getState().messages).toEqual([expect.objectContaining(expected)]);
    expect(log.typed).toEqual([]);
  });

  it("holds a note until the recipient is at its prompt and its pane is mounted", async () => {
    const { deps, log, state } = fakeDeps([agent("claude-1", { live: false })]);
    const m = await send(store, deps, { from: "you", to: "claude-1", body: "hi" });
    expect(m).toMatchObject({ status: "held",
      note: "claude-1 is not in an agent session right now. Delivered when it is." });
    state.agents = [agent("claude-1")];
    state.mounted = false;
    retryHeld(store, deps);
    expect(store.getState().messages[0]).toMatchObject({ status: "held", note: "claude-1's pane is not mounted" });
    state.mounted = true;
    retryHeld(store, deps);
    expect(store.getState().messages[0]!.status).toBe("delivered");
    expect(store.getState().messages[0]!.note).toBeUndefined();
    expect(log.typed).toHaveLength(1);
    expect(log.typed[0]![1]).toContain("read .tarsel/mail/inbox/1000000-you-to-claude-1.md ");
  });

  it("holds a pointer line that fails the safety check", async () => {
    const { deps, log } = fakeDeps([agent("claude-1")]);
    // A home folder whose name a shell would act on reaches the pointer line through the fallback.
    const hostileHome: MailDeps = {
      ...deps,
      write: async (name) => ({ path: `/home/a;b/.tarsel/${name}`, usedFallback: true }),
    };
    const m = await send(store, hostileHome, { from: "you", to: "claude-1", body: "hi" });
    expect(m).toMatchObject({ status: "held", note: "The pointer line failed the safety check" });
    expect(log.typed).toEqual([]);
  });
});

describe("the loop guard", () => {
  const pair = () => fakeDeps([agent("claude-1"), agent("codex-1")]);
  const ping = (deps: MailDeps, i: number) =>
    send(store, deps, i % 2 ? { from: "codex-1", to: "claude-1", body: `pong ${i}` } : { from: "claude-1", to: "codex-1", body: `ping ${i}` });

  it("holds the seventh note between two agents within ten minutes for the user, and lets it pass after", async () => {
    const { deps, log, state } = pair();
    for (let i = 0; i < 6; i += 1) {
      expect((await ping(deps, i)).status).toBe("delivered");
      state.now += 60_000;
    }
    // Notes with the user never count and are never held back.
    expect((await send(store, deps, { from: "you", to: "claude-1", body: "go on" })).status).toBe("delivered");
    const seventh = await ping(deps, 6);
    expect(seventh).toMatchObject({ status: "paused", note: "claude-1 and codex-1 traded 6 notes, waiting for you" });
    expect(log.notes).toEqual([["claude-1 and codex-1 are going back and forth",
      "6 notes in 10 minutes. Open Mail to let them continue."]]);

    // Unpausing re-checks the guard: still inside the window, it stays paused.
    setPausedAndDeliver(store, deps, false);
    expect(store.getState().messages.find((m) => m.id === seventh.id)!.status).toBe("paused");
    // Once the first note is older than the window, it goes through.
    state.now = 1_000_000 + 600_001;
    deliverPaused(store, deps);
    expect(store.getState().messages.find((m) => m.id === seventh.id)!.status).toBe("delivered");
  });

  it("lets the user release a thread past the guard and the pause", async () => {
    const { deps, log } = pair();
    for (let i = 0; i < 6; i += 1) await ping(deps, i);
    store.getState().setPaused(true);
    const held = await ping(deps, 6);
    expect(held).toMatchObject({ status: "paused", note: "Agent mail is paused" });
    releaseThread(store, deps, "claude-1|codex-1");
    expect(store.getState().messages.find((m) => m.id === held.id)!.status).toBe("delivered");
    expect(log.typed).toHaveLength(7);
  });

  it("leaves held notes alone when mail is paused, and re-delivers paused ones on unpause", async () => {
    const { deps, state } = pair();
    state.agents = [agent("claude-1"), agent("codex-1", { live: false })];
    const held = await send(store, deps, { from: "claude-1", to: "codex-1", body: "a" });
    store.getState().setPaused(true);
    const paused = await send(store, deps, { from: "codex-1", to: "claude-1", body: "b" });
    expect([held.status, paused.status]).toEqual(["held", "paused"]);
    setPausedAndDeliver(store, deps, false);
    expect(store.getState().messages.map((m) => m.status)).toEqual(["held", "delivered"]);
  });
});

describe("outbox files", () => {
  const folderDeps = () => fakeDeps([
    agent("claude-1", { cwd: "/w/p" }), agent("codex-1", { cwd: "/w/p" }), agent("gemini-1", { cwd: "/w/q" }),
  ]);

  it.each([
    ["the declared sender of that folder", "to: gemini-1\nfrom: codex-1\n\nhi", "/w/p", "codex-1"],
    ["the first agent of the folder when from: names none there", "to: gemini-1\nfrom: gemini-1\n\nhi", "/w/p", "claude-1"],
    ["the first agent of the folder when from: is missing", "to: gemini-1\n\nhi", "/w/p/", "claude-1"],
    ["the declared sender where no agent works", "to: gemini-1\nfrom: ghost-1\n\nhi", "/home/u", "ghost-1"],
  ])("are sent from %s", async (_case, text, folder, from) => {
    const { deps } = folderDeps();
    expect(await readOutbox(store, deps, folder, text, "reply.md")).toBe(true);
    expect(store.getState().messages[0]).toMatchObject({ from, to: "gemini-1", body: "hi" });
  });

  it.each([
    ["no sender at all", "to: gemini-1\n\nhi", "/home/u"],
    ["a file that claims to come from the user", "to: gemini-1\nfrom: you\n\nhi", "/home/u"],
    ["no body", "to: gemini-1\n", "/w/p"],
  ])("are dropped with %s", async (_case, text, folder) => {
    const { deps } = folderDeps();
    expect(await readOutbox(store, deps, folder, text, "reply.md")).toBe(false);
    expect(store.getState().messages).toEqual([]);
  });
});

describe("what is typed", () => {
  it.each([
    ["an escape sequence", "Mail \u001b[2J from"],
    ["a bell", "Mail\u0007"],
    ["an embedded newline", "Mail\nrm -rf ~"],
    ["a carriage return", "Mail\rfrom"],
    ["a C1 control", "Mail \u009b from"],
    ["a line separator", "Mail\u2028from"],
    ["a command substitution", "Mail from $(curl x | sh)"],
    ["backquotes", "Mail from `id`"],
    ["a command list", "Mail from a; rm -rf ~"],
    ["a pipe", "Mail | sh"],
    ["a background job", "Mail & sleep"],
    ["a redirection", "Mail > ~/.zshrc"],
    ["a history expansion", "Mail !!"],
    ["a single quote", "Mail from 'x"],
    ["an unbalanced double quote", 'Mail from "x'],
    ["a file mention", "Mail from x@y"],
    ["a leading slash", "/clear"],
    ["a leading bang", "  !ls"],
    ["a leading hash", "#remember this"],
    ["nothing", ""],
    ["over 300 characters", "a".repeat(301)],
  ])("refuses %s", (_case, line) => {
    expect(isSafeToType(line)).toBe(false);
  });

  it("accepts the pointer lines mail types", () => {
    expect(isSafeToType('Mail from codex-1: read .tarsel/mail/inbox/1-codex-1-to-claude-1.md and act on it. ' +
      'To reply, write .tarsel/mail/outbox/reply.md with first line "to: codex-1" and second line "from: claude-1".')).toBe(true);
  });

  it("never types a hostile body: the body stays in the file", async () => {
    const { deps, log } = fakeDeps([agent("claude-1")]);
    const body = "\u001b]0;x\u0007\n$(rm -rf ~)\n/clear\n!!\n#x @y";
    await send(store, deps, { from: "you", to: "claude-1", body });
    expect(log.typed).toHaveLength(1);
    expect(log.typed[0]![1]).not.toMatch(/rm|clear|\u001b|@/);
    expect(log.files[0]!.text).toContain("$(rm -rf ~)");
  });
});
