// Which window-wide shortcut a key press is, if any. Ctrl and Command both count as the
// modifier on every platform.
import { nextZoom } from "./zoom";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

export type GlobalKeyAction =
  | { kind: "block-reload" }
  | { kind: "open-settings" }
  | { kind: "save-editor" }
  | { kind: "zoom"; zoom: number };

/** The action for `press` at the current page zoom, or null when the key is not ours. */
export function globalKeyAction(press: KeyPress, zoom: number): GlobalKeyAction | null {
  if (press.key === "F5") return { kind: "block-reload" };
  // AltGr arrives as Ctrl+Alt on some systems; the characters it types are not shortcuts.
  if (!(press.ctrlKey || press.metaKey) || press.altKey) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  if (key === "r") return { kind: "block-reload" };
  if (key === ",") return { kind: "open-settings" };
  if (key === "s") return { kind: "save-editor" };
  const next = nextZoom(zoom, key);
  return next === null ? null : { kind: "zoom", zoom: next };
}
