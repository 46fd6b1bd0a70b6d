// Shared pieces of the view tests: a stand-in terminal, blocks, and a workspace to render.
import { vi } from "vitest";

import { makeBlock } from "../blocks/testBlocks";
import { setPaneBlocks, usePaneBlocks } from "../paneBlocks";
import type { Pane, Tab } from "../records";
import { useWorkspaceStore } from "../workspaceStore";

/** Renders where the real terminal would, showing what it was given. */
export function FakeTerminalPane(props: { tabId: string; pane: Pane; active: boolean;
  visible: boolean }) {
  return (
    <div
      data-testid={`terminal-${props.pane.id}`}
      data-active={props.active}
      data-visible={props.visible}
      data-cwd={props.pane.cwd ?? ""}
    />
  );
}

/** A finished command with exit code 0 unless told otherwise. */
export const block = makeBlock;

export const runningBlock = () => block({ state: "running", exitCode: null, endedAt: null });

/** Marks each pane as working. */
export function working(...paneIds: string[]): void {
  for (const id of paneIds) setPaneBlocks(id, [runningBlock()]);
}

/** The workspace view on `tabs`, the first (or `activeTabId`) active; no blocks anywhere. */
export function openWorkspace(tabs: Tab[], activeTabId = tabs[0]?.id ?? ""): void {
  localStorage.clear();
  usePaneBlocks.setState({ byPane: {} });
  useWorkspaceStore.setState({
    view: "workspace",
    workspaceLive: true,
    tabs,
    activeTabId,
    pendingPanel: null,
  });
}

/** Answers every confirmation with `answer` and records the questions. */
export function answerConfirm(answer: boolean) {
  const confirm = vi.fn((_question?: string) => answer);
  vi.stubGlobal("confirm", confirm);
  return confirm;
}

export const store = () => useWorkspaceStore.getState();
