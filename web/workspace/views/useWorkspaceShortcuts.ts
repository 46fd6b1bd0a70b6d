// The workspace's keyboard shortcuts, heard on the window in the capture phase so that
// they act before the focused terminal sees the keys.
import { useEffect } from "react";

import { useWorkspaceStore } from "../workspaceStore";
import { closePaneAsking, closeTabAsking } from "./guardedActions";
import { neighbourPaneId, workspaceShortcut, type WorkspaceShortcut } from "./shortcuts";

const NON_TEXT_INPUTS = new Set(["button", "checkbox", "color", "file", "image", "radio", "range",
  "reset", "submit"]);

/**
 * Whether focus on `target` means the user is typing somewhere the keys belong: a text
 * field, a text area other than the terminal's own input, an editable element or the
 * code editor.
 */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest(".monaco-editor")) return true;
  if (target instanceof HTMLTextAreaElement) {
    return !target.classList.contains("xterm-helper-textarea");
  }
  if (target instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(target.type);
  return target instanceof HTMLElement && target.isContentEditable;
}

function run(shortcut: WorkspaceShortcut): void {
  const store = useWorkspaceStore.getState();
  const tab = store.activeTab();
  switch (shortcut.kind) {
    case "new-tab":
      store.newTab();
      break;
    case "close-tab":
      closeTabAsking(tab.id);
      break;
    case "switch-tab":
      store.switchTabByIndex(shortcut.index);
      break;
    case "split-pane": {
      const active = tab.panes.find((pane) => pane.id === tab.activePaneId);
      store.splitPaneIn(tab.id, active?.cwd);
      break;
    }
    case "cycle-pane": {
      const next = neighbourPaneId(tab.panes, tab.activePaneId, shortcut.step);
      if (next !== null) store.setActivePaneIn(tab.id, next);
      break;
    }
    case "close-pane":
      if (tab.activePaneId !== null) closePaneAsking(tab.id, tab.activePaneId);
      break;
  }
}

function onKeyDown(event: KeyboardEvent): void {
  const shortcut = workspaceShortcut(event, {
    inWorkspace: useWorkspaceStore.getState().view === "workspace",
    typing: isTypingTarget(event.target),
  });
  if (shortcut === null) return;
  // The browser and the terminal have their own meanings for these keys.
  event.preventDefault();
  event.stopPropagation();
  run(shortcut);
}

export function useWorkspaceShortcuts(target: Window = window): void {
  useEffect(() => {
    target.addEventListener("keydown", onKeyDown, true);
    return () => target.removeEventListener("keydown", onKeyDown, true);
  }, [target]);
}
