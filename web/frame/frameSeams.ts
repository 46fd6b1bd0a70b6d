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

export function closeSettings(): void {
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
