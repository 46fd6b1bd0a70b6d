// The keys a terminal pane keeps for itself instead of sending them to the shell: the
// desktop's terminal shortcuts for the clipboard and for searching the scrollback.

export interface TerminalKeyPress {
  type: string;
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

export type TerminalKeyAction = "copy" | "paste" | "find";

/**
 * What a key press does in a terminal, or null when it goes to the shell. Ctrl+C copies
 * only while text is selected; without a selection it stays the shell's interrupt.
 */
export function terminalKeyAction(
  press: TerminalKeyPress,
  hasSelection: boolean,
): TerminalKeyAction | null {
  if (press.altKey || press.metaKey) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  if (key === "Insert") {
    if (press.ctrlKey && !press.shiftKey) return "copy";
    if (press.shiftKey && !press.ctrlKey) return "paste";
    return null;
  }
  if (!press.ctrlKey) return null;
  if (press.shiftKey) {
    if (key === "c") return "copy";
    if (key === "v") return "paste";
    if (key === "f") return "find";
    return null;
  }
  return key === "c" && hasSelection ? "copy" : null;
}
