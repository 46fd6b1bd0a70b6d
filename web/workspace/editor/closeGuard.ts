// Closing the window while editor tabs hold unsaved changes asks first. The page listens
// for close requests only while something is unsaved, so a clean window closes at once,
// even when the page is busy or stuck.
import { CLOSE_REQUESTED_EVENT, listen } from "../../foundation/ipc";
import { destroyWindow } from "../../foundation/window";
import { dirtyTabNames, useEditorStore, type EditorTab } from "./editorStore";

export const unsavedCloseQuestion = (names: readonly string[]): string =>
  `Unsaved changes in "${names.join(", ")}". Close without saving?`;

function onCloseRequested(): void {
  const names = dirtyTabNames(useEditorStore.getState().tabs);
  if (names.length > 0 && !window.confirm(unsavedCloseQuestion(names))) return;
  destroyWindow().catch((err: unknown) => console.error("[editor] the window did not close", err));
}

/** Starts guarding the window's close; returns the function that stops it. */
export function startCloseGuard(): () => void {
  let unlisten: (() => void) | null = null;
  const follow = (tabs: readonly EditorTab[]): void => {
    const dirty = dirtyTabNames(tabs).length > 0;
    if (dirty && unlisten === null) unlisten = listen(CLOSE_REQUESTED_EVENT, onCloseRequested);
    else if (!dirty && unlisten !== null) {
      unlisten();
      unlisten = null;
    }
  };
  follow(useEditorStore.getState().tabs);
  const unsubscribe = useEditorStore.subscribe((state) => follow(state.tabs));
  return () => {
    unsubscribe();
    unlisten?.();
    unlisten = null;
  };
}
