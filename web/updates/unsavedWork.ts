// Before an update closes the app: editor tabs with unsaved changes are named, and the
// update goes on only if the user agrees to lose them.
import { dirtyTabNames, useEditorStore } from "../workspace/editor/editorStore";

export const unsavedUpdateQuestion = (names: readonly string[]): string =>
  `Unsaved changes in ${names.join(", ")}. The app closes to install the update. Continue without saving?`;

/** True when nothing is unsaved or the user agreed to go on without saving. */
export function passesUnsavedWorkCheck(confirm: (question: string) => boolean = (q) => window.confirm(q)): boolean {
  const names = dirtyTabNames(useEditorStore.getState().tabs);
  return names.length === 0 || confirm(unsavedUpdateQuestion(names));
}
