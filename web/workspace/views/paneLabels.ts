// How a pane names itself in its header and footer.
import { lastPathComponent } from "../placement";
import type { Pane, PaneKind } from "../records";

export const KIND_TITLES: Readonly<Record<PaneKind, string>> = {
  terminal: "Terminal",
  browser: "Preview",
  thread: "Thread",
};

export function paneKind(pane: Pane): PaneKind {
  return pane.kind ?? "terminal";
}

/** "Preview", "Thread", the agent's name, or "Terminal". */
export function paneTitle(pane: Pane): string {
  const kind = paneKind(pane);
  if (kind !== "terminal") return KIND_TITLES[kind];
  return pane.agentConfig?.name.trim() || KIND_TITLES.terminal;
}

/** The folder's last component; "~" without one; the root stays "/". */
export function folderLabel(cwd: string | undefined): string {
  if (!cwd) return "~";
  return lastPathComponent(cwd) || cwd;
}
