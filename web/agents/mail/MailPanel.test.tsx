// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";

import type { MailAgent } from "./mailAgents";
import { useMailAgents } from "./mailRuntime";
import { useMailStore, type MailMessage } from "./mailStore";
import { MailPanel } from "./MailPanel";

const NOW = Date.now();
const agent = (handle: string, extra: Partial<MailAgent> = {}): MailAgent => ({
  paneId: `pane-${handle}`, tabId: "tab-1", handle, name: handle, cwd: `/w/${handle}`, live: true,
  color: "blue", ...extra,
});
let next = 0;
const note = (from: string, to: string, extra: Partial<MailMessage> = {}): MailMessage => ({
  id: `mail-${++next}`, at: NOW - 60_000, from, to, body: `${from} writes`, status: "delivered", path: "/p", ...extra,
});

beforeEach(() => {
  localStorage.clear();
  useMailAgents.setState({ agents: [agent("claude-1"), agent("codex-1")] });
  useMailStore.setState({ messages: [], paused: false });
});
afterEach(cleanup);

it("invites the first note when there is no mail", () => {
  render(<MailPanel />);
  expect(screen.getByText("No mail yet")).toBeTruthy();
  expect(screen.getByText(/Open a pane's … menu and pick Message… to write to an agent\. Agents reply by leaving a file in \.tarsel\/mail\/outbox\./)).toBeTruthy();
  expect(screen.getByText("0 messages")).toBeTruthy();
  expect(screen.getByTitle("Past this, agents wait for you before they keep going").textContent)
    .toBe("Agents may trade 6 notes per 10 min");
});

it.each([
  ["held notes", [note("claude-1", "codex-1", { status: "held", note: "codex-1 is busy" }), note("claude-1", "codex-1", { status: "held" })],
    false, "2 notes are waiting for an agent that is not working right now.", null],
  ["one held note", [note("you", "codex-1", { status: "held" })], false,
    "One note is waiting for an agent that is not working right now.", null],
  ["notes past the guard", [note("claude-1", "codex-1", { status: "paused" }), note("codex-1", "claude-1", { status: "paused" })],
    false, "These two traded 6 notes in 10 minutes, so the rest is waiting for you.", "Deliver 2 notes now"],
  ["notes while paused", [note("claude-1", "codex-1", { status: "paused" })], true,
    "Agent mail is paused. Unpause above, or deliver this thread's waiting mail now.", "Deliver it now"],
])("explains %s in a banner", (_case, messages, paused, banner, button) => {
  useMailStore.setState({ messages, paused });
  render(<MailPanel />);
  expect(screen.getByRole("status").textContent).toContain(banner);
  expect(screen.queryByRole("button", { name: /^Deliver/ })?.textContent ?? null).toBe(button);
  expect(screen.getByText(`${messages.length} message${messages.length === 1 ? "" : "s"} · ${messages.length} waiting`)).toBeTruthy();
});

it("shows threads newest first, a conversation with why notes wait, the guard, and a composer", () => {
  useMailStore.setState({ messages: [
    note("claude-1", "codex-1", { at: NOW - 3 * 3600_000 }),
    note("codex-1", "claude-1", { at: NOW - 2 * 3600_000 }),
    note("codex-1", "alpha-1", { at: NOW - 10_000, status: "unroutable", note: "No agent is called alpha-1" }),
  ] });
  render(<MailPanel />);
  const threads = within(screen.getByRole("list", { name: "Threads" })).getAllByRole("button");
  expect(threads.map((t) => t.getAttribute("aria-label"))).toEqual([
    "Thread between alpha-1 and codex-1", "Thread between claude-1 and codex-1"]);
  expect(threads[0]!.textContent).toContain("just now");
  expect(threads[1]!.textContent).toContain("2h");

  const gone = screen.getByRole("region", { name: "Conversation between alpha-1 and codex-1" });
  expect(within(gone).getByText("No agent is called alpha-1")).toBeTruthy();
  expect(within(gone).getByText("gone from the grid")).toBeTruthy();
  expect(within(gone).getByText("idle · codex-1")).toBeTruthy();
  const box = within(gone).getByRole("textbox") as HTMLTextAreaElement;
  expect([box.disabled, box.placeholder]).toEqual([true, "alpha-1 is no longer in the grid"]);

  fireEvent.click(threads[1]!);
  const pair = screen.getByRole("region", { name: "Conversation between claude-1 and codex-1" });
  // Both notes are older than the window: the guard is empty.
  expect(within(pair).getByTitle("0 of 6 agent notes used in the last 10 minutes").textContent).toContain("0 of 6 notes");
  expect(within(pair).getByRole("meter", { name: "Loop guard" }).children).toHaveLength(6);
  expect((within(pair).getByRole("textbox") as HTMLTextAreaElement).placeholder).toBe("Write to claude-1…");
});

it("binds the switch to the pause flag", () => {
  render(<MailPanel />);
  const toggle = screen.getByRole("switch", { name: "Pause agent-to-agent mail" });
  fireEvent.click(toggle);
  expect(useMailStore.getState().paused).toBe(true);
  expect(screen.getByText("Paused")).toBeTruthy();
});
