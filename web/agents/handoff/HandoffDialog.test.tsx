// @vitest-environment happy-dom
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installRealGitBridge, makeRepo, removeRepo } from "../../git/testing/realGitBridge";
import type { CommandBlock } from "../../workspace/blocks/types";
import { setPaneBlocks } from "../../workspace/paneBlocks";
import type { Pane } from "../../workspace/records";
import { agent, pane, tab } from "../../workspace/testFixtures";
import { PaneFrame } from "../../workspace/views/PaneFrame";
import { openWorkspace, runningBlock, store } from "../../workspace/views/viewsFixtures";
import { useWorkspaceStore } from "../../workspace/workspaceStore";
import { KNOWN_AGENT_CLIS } from "../agentConfig";
import { NOT_IN_FRONT } from "./handoff";

vi.mock("../../workspace/terminal/TerminalPane", async () => ({
  TerminalPane: (await import("../../workspace/views/viewsFixtures")).FakeTerminalPane,
}));

/** The frame of the tab's first pane, following the store as the grid does. */
function FirstFrame({ tabId }: { tabId: string }) {
  const t = useWorkspaceStore((state) => state.tabs.find((candidate) => candidate.id === tabId));
  const p = t?.panes[0];
  return t && p ? <PaneFrame tabId={t.id} layoutId={t.layoutId} pane={p} active visible /> : null;
}

// Real git runs, several per brief, on a machine that may be busy.
const GIT_TEST_MS = 30000;

let repo: string;
beforeEach(() => {
  installRealGitBridge();
  repo = makeRepo();
});
afterEach(() => {
  cleanup();
  removeRepo(repo);
});

async function openDialog(p: Pane, blocks: CommandBlock[] = []) {
  openWorkspace([tab("single", [p]), tab("single", [pane("other")], { id: "tab-2" })]);
  setPaneBlocks(p.id, blocks);
  render(<FirstFrame tabId="tab-1" />);
  fireEvent.click(screen.getByRole("button", { name: "More actions" }));
  fireEvent.click(screen.getByRole("menuitem", { name: "Hand off…" }));
  const dialog = screen.getByRole("dialog", { name: `Hand off ${p.agentConfig?.name ?? "this terminal"}` });
  const close = within(dialog).getByRole("button", { name: "Close" });
  // Nothing closes it while the brief is being read.
  expect(within(dialog).getByLabelText("Brief text").textContent).toBe("Reading git state and terminal output…");
  expect(close).toHaveProperty("disabled", true);
  await waitFor(() => expect(close).toHaveProperty("disabled", false), { timeout: GIT_TEST_MS });
  return dialog;
}

describe("the hand-off dialog", () => {
  it("offers every other known CLI and hands the pane to the one picked", async () => {
    const old = agent("p1", { name: "Claude Code", cliCommand: "claude", oneShot: true });
    const dialog = await openDialog({ ...old, cwd: repo },
      [{ ...runningBlock(), command: "claude", output: "thinking about cart.ts\n" }]);
    expect(within(dialog).getByText(repo)).toBeTruthy();
    const targets = within(dialog).getAllByRole("button").filter((b) => b.classList.contains("hv-handoff-target"));
    expect(targets.map((b) => b.textContent)).toEqual(
      KNOWN_AGENT_CLIS.filter((row) => row.command !== "claude").map((row) => `${row.label}${row.command}`),
    );
    expect(within(dialog).getByText(/^The brief is saved next to your work/).textContent).toContain(
      "Claude Code is still working and will be stopped, and the agent you pick takes over this pane.",
    );

    fireEvent.change(within(dialog).getByPlaceholderText("Finish the failing test"), { target: { value: "Add the cart" } });
    await waitFor(() => expect(within(dialog).getByLabelText("Brief text").textContent).toContain("\nAdd the cart\n"),
      { timeout: GIT_TEST_MS });
    const codex = within(dialog).getByTitle(`Run codex in ${repo} and give it the brief`);
    await act(async () => {
      fireEvent.click(codex);
    });
    expect(within(dialog).getByText("Saving the brief and stopping Claude Code…")).toBeTruthy();

    await waitFor(() => expect(store().tabs[0]?.panes[0]?.id).not.toBe("p1"), { timeout: GIT_TEST_MS });
    const [saved] = readdirSync(join(repo, ".tarsel")).filter((name) => name.startsWith("handoff-"));
    const path = join(repo, ".tarsel", saved as string);
    expect(readFileSync(path, "utf8")).toContain("thinking about cart.ts");
    expect(store().tabs[0]?.panes[0]).toMatchObject({
      cwd: repo,
      agentConfig: {
        name: "Codex",
        cliCommand: "codex",
        oneShot: false,
        initialPrompt: `Read the handoff brief at ${path} and continue that work.`,
      },
    });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  }, GIT_TEST_MS);

  it("changes nothing when its tab is no longer in front, and keeps the brief to copy", async () => {
    const dialog = await openDialog(pane("p1", { cwd: repo }));
    act(() => store().switchTab("tab-2"));
    await act(async () => {
      fireEvent.click(within(dialog).getByTitle(`Run claude in ${repo} and give it the brief`));
    });
    expect(within(dialog).getByRole("alert").textContent).toBe(NOT_IN_FRONT);
    expect(store().tabs[0]?.panes.map((p) => p.id)).toEqual(["p1"]);
    expect(existsSync(join(repo, ".tarsel"))).toBe(false);
    expect(within(dialog).getByRole("button", { name: "Copy brief" })).toHaveProperty("disabled", false);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  }, GIT_TEST_MS);

  it("is offered for terminal panes only", () => {
    openWorkspace([tab("single", [pane("p1", { cwd: repo, kind: "browser" })])]);
    render(<FirstFrame tabId="tab-1" />);
    fireEvent.click(screen.getByRole("button", { name: "More actions" }));
    expect(screen.queryByRole("menuitem", { name: "Hand off…" })).toBeNull();
  });
});
