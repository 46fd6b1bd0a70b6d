// The keyboard shortcut reference: each row's keys after the modifier, and its action.

export const SHORTCUTS: readonly { keys: string; action: string }[] = [
  { keys: "+T", action: "New tab" },
  { keys: "+W", action: "Close tab" },
  { keys: "+1..9", action: "Switch tab" },
  { keys: "+Shift+D", action: "Split pane" },
  { keys: "+Tab", action: "Next pane" },
  { keys: "+Shift+Tab", action: "Previous pane" },
  { keys: "+Shift+W", action: "Close pane" },
  { keys: "+P", action: "Quick Open (editor)" },
  { keys: "+S", action: "Save file (editor)" },
  { keys: "+, ", action: "Settings" },
  { keys: "+ + / − / 0", action: "Zoom in / out / reset" },
  { keys: "+Shift+Space", action: "Voice: hold to talk (global)" },
];

/** How the modifier key is written: the Command sign on macOS, "Ctrl" elsewhere. */
export function modifierLabel(platform: string): string {
  return platform.toUpperCase().includes("MAC") ? "⌘" : "Ctrl";
}
