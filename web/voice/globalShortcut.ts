// The dictation shortcut, registered with the shell's global-shortcut plugin. Without the
// plugin (a plain browser, a refused registration) there is simply no shortcut.
import { invoke, isBridgeAvailable, listen } from "../foundation/ipc";
import { acceleratorOf } from "./voiceStore";

export const GLOBAL_SHORTCUT_EVENT = "global-shortcut://event";

export interface ShortcutEvent {
  shortcut: string;
  state: "Pressed" | "Released";
}

async function unregister(accelerator: string): Promise<void> {
  try {
    await invoke("plugin:global-shortcut|unregister", { shortcuts: [accelerator] });
  } catch {
    // Not registered, or no plugin: either way nothing is held.
  }
}

/** Registers the hotkey and routes its events; the returned function undoes both. */
export function bindVoiceShortcut(hotkey: string, onEvent: (state: ShortcutEvent["state"]) => void): () => void {
  if (!isBridgeAvailable()) return () => {};
  const accelerator = acceleratorOf(hotkey);
  let live = true;
  const stopListening = listen<ShortcutEvent>(GLOBAL_SHORTCUT_EVENT, (event) => {
    if (live && event?.shortcut === accelerator) onEvent(event.state);
  });
  void (async () => {
    try {
      const held = await invoke<boolean>("plugin:global-shortcut|is_registered", { shortcut: accelerator });
      if (held) await unregister(accelerator);
      if (live) await invoke("plugin:global-shortcut|register", { shortcuts: [accelerator] });
    } catch (e) {
      console.warn("[VOICE] global shortcut unavailable:", e);
    }
  })();
  return () => {
    live = false;
    stopListening();
    void unregister(accelerator);
  };
}
