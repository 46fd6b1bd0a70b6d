// Hook points between the frame and features that plug into it later: the settings dialog
// (opened from the title bar, the home view and the keyboard) and saving the editor's file.
import { create } from "zustand";

interface SettingsDialogState {
  open: boolean;
}

export const useSettingsDialog = create<SettingsDialogState>()(() => ({ open: false }));

export function openSettings(): void {
  useSettingsDialog.setState({ open: true });
}

export const DISCARD_KEY_QUESTION = "Discard the key you have not saved yet?";

// Pages raise a flag while one of their key fields holds text that is not saved.
const unsavedKeys = new Set<string>();

/** A page reports whether its key field `flag` holds unsaved text. */
export function setUnsavedKey(flag: string, dirty: boolean): void {
  if (dirty) unsavedKeys.add(flag);
  else unsavedKeys.delete(flag);
}

/** Closes the dialog; with an unsaved key, only once the user agrees to lose it. */
export function closeSettings(confirm: (question: string) => boolean = (q) => window.confirm(q)): void {
  if (unsavedKeys.size > 0 && !confirm(DISCARD_KEY_QUESTION)) return;
  unsavedKeys.clear();
  useSettingsDialog.setState({ open: false });
}

/** Saves the active editor file; returns false when there is nothing to save. */
type EditorSave = () => boolean;

let editorSave: EditorSave | null = null;

/** Registers the editor's save; the returned function removes it (only if still current). */
export function registerEditorSave(save: EditorSave): () => void {
  editorSave = save;
  return () => {
    if (editorSave === save) editorSave = null;
  };
}

/** Runs the registered save; true when an editor took the key press. */
export function saveActiveEditor(): boolean {
  try {
    return editorSave?.() === true;
  } catch (e) {
    console.error("[editor] save from the keyboard failed", e);
    return false;
  }
}
