// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import type { MailAgent } from "./mailAgents";
import * as runtime from "./mailRuntime";
import { useMailStore, type MailMessage } from "./mailStore";
import { MessageAgentPopover, PaneMailHandle } from "./PaneMail";

const agent = (handle: string, extra: Partial<MailAgent> = {}): MailAgent => ({
  paneId: `pane-${handle}`, tabId: "tab-1", handle, name: handle, cwd: "/w", live: true, color: "blue", ...extra,
});
const waiting = (to: string, status: MailMessage["status"]): MailMessage => ({
  id: `mail-${to}-${status}`, at: 1, from: "you", to, body: "x", status,
});

beforeEach(() => {
  localStorage.clear();
  useMailStore.setState({ messages: [], paused: false });
});
afterEach(cleanup);

it("shows the pane's handle and counts the notes waiting for it", () => {
  runtime.useMailAgents.setState({ agents: [agent("claude-1"), agent("codex-1")] });
  useMailStore.setState({ messages: [waiting("claude-1", "held"), waiting("claude-1", "paused"),
    waiting("claude-1", "delivered"), waiting("codex-1", "held")] });
  render(<PaneMailHandle paneId="pane-claude-1" />);
  expect(screen.getByTitle("This agent's mail handle").textContent).toBe("claude-1");
  const badge = screen.getByLabelText("2 notes waiting");
  expect([badge.textContent, badge.title]).toEqual(["2", "2 notes waiting to be delivered. See Mail."]);
});

it("writes to the chosen agent as the user and says when it will get the note", () => {
  const send = vi.spyOn(runtime, "sendMail").mockResolvedValue(waiting("codex-1", "delivered"));
  runtime.useMailAgents.setState({ agents: [agent("claude-1"), agent("codex-1", { live: false }), agent("gemini-1")] });
  const onClose = vi.fn();
  render(<MessageAgentPopover paneId="pane-claude-1" anchorRef={createRef()} onClose={onClose} />);
  const chips = screen.getAllByRole("radio");
  expect(chips.map((c) => [c.textContent, c.getAttribute("aria-checked")])).toEqual([
    ["codex-1", "true"], ["gemini-1", "false"]]);
  expect(screen.getByText("codex-1 is not working right now. Saved to its folder and handed over when it is.")).toBeTruthy();
  fireEvent.click(chips[1]!);
  expect(screen.getByText("Saved to gemini-1's folder and handed to it now.")).toBeTruthy();

  const box = screen.getByPlaceholderText("Tell gemini-1 what you need…");
  fireEvent.change(box, { target: { value: "Check the build" } });
  fireEvent.keyDown(box, { key: "Enter", shiftKey: true });
  expect(send).not.toHaveBeenCalled();
  fireEvent.keyDown(box, { key: "Enter" });
  expect(send).toHaveBeenCalledWith({ from: "you", to: "gemini-1", body: "Check the build" });
  expect(onClose).toHaveBeenCalled();
});

it("says so when no other agent runs", () => {
  runtime.useMailAgents.setState({ agents: [agent("claude-1")] });
  render(<MessageAgentPopover paneId="pane-claude-1" anchorRef={createRef()} onClose={() => {}} />);
  expect(screen.getByText("No other agent is running. Launch one in another pane and it will show up here.")).toBeTruthy();
  expect(screen.getByRole("dialog", { name: "Send mail to an agent" }).textContent).toContain("Message an agent");
});
