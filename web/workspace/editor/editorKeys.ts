// The editor panel's own key: modifier+P opens quick open, unless the user is typing
// somewhere the key means something (a field, the editor, or a terminal, whose shell
// reads Ctrl+P as "previous command").
import { isTypingTarget } from "../views/useWorkspaceShortcuts";

export interface EditorKeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat?: boolean;
  target: EventTarget | null;
}

export function isQuickOpenKey(press: EditorKeyPress): boolean {
  if (!(press.ctrlKey || press.metaKey) || press.altKey || press.shiftKey || press.repeat) return false;
  if (press.key.toLowerCase() !== "p") return false;
  return !isTypingTarget(press.target) && !(press.target instanceof HTMLTextAreaElement);
}
