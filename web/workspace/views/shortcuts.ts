// Which workspace shortcut a key press is, if any. Ctrl and Command both count as the
// modifier on every platform; the caller says whether the workspace is showing and whether
// the user is typing somewhere the keys belong to.
import type { Pane } from "../records";

export interface ShortcutPress {
  key: string;
  /** The physical key, for layouts whose digits need Shift (AZERTY). */
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
}

export interface ShortcutContext {
  inWorkspace: boolean;
  /** Focus is in a text field, an editable element or the code editor. */
  typing: boolean;
}

export type WorkspaceShortcut =
  | { kind: "new-tab" }
  | { kind: "close-tab" }
  | { kind: "switch-tab"; index: number }
  | { kind: "split-pane" }
  | { kind: "cycle-pane"; step: 1 | -1 }
  | { kind: "close-pane" };

function digitOf(press: ShortcutPress): number | null {
  const fromKey = /^[1-9]$/.exec(press.key)?.[0];
  const fromCode = /^Digit([1-9])$/.exec(press.code ?? "")?.[1];
  const digit = fromKey ?? fromCode;
  return digit === undefined ? null : Number(digit);
}

/** The shortcut `press` stands for, or null when it is not one of the workspace's. */
export function workspaceShortcut(
  press: ShortcutPress,
  context: ShortcutContext,
): WorkspaceShortcut | null {
  if (!context.inWorkspace || context.typing || press.repeat) return null;
  if (!(press.ctrlKey || press.metaKey) || press.altKey) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;

  if (key === "Tab") return { kind: "cycle-pane", step: press.shiftKey ? -1 : 1 };
  if (press.shiftKey) {
    if (key === "d") return { kind: "split-pane" };
    if (key === "w") return { kind: "close-pane" };
    return null;
  }
  if (key === "t") return { kind: "new-tab" };
  if (key === "w") return { kind: "close-tab" };
  const digit = digitOf(press);
  return digit === null ? null : { kind: "switch-tab", index: digit - 1 };
}

/** The pane `step` places after (or before) the active one, wrapping around. */
export function neighbourPaneId(
  panes: readonly Pane[],
  activePaneId: string | null,
  step: 1 | -1,
): string | null {
  if (panes.length === 0) return null;
  const at = panes.findIndex((pane) => pane.id === activePaneId);
  const from = at < 0 ? (step > 0 ? -1 : panes.length) : at;
  const index = (from + step + panes.length) % panes.length;
  return panes[index]?.id ?? null;
}
