// The web view's own context menu (Back, Reload, Inspect Element…) belongs to a browser,
// not to this application. It stays where its editing entries help: text fields, and text
// the user has selected on the page (for Copy). Terminals show a menu of their own.
import { isTypingTarget } from "../workspace/views/useWorkspaceShortcuts";

function hasTextSelected(doc: Document): boolean {
  const selection = doc.getSelection();
  return selection !== null && !selection.isCollapsed && selection.toString().trim() !== "";
}

/** Whether a right-click on `target` may show the web view's menu. */
export function webViewMenuAllowed(target: EventTarget | null, doc: Document = document): boolean {
  return isTypingTarget(target) || hasTextSelected(doc);
}

/** Turns the web view's menu off outside text; returns the undo. */
export function limitWebViewMenu(target: Window = window): () => void {
  const onMenu = (event: MouseEvent): void => {
    if (!webViewMenuAllowed(event.target, target.document)) event.preventDefault();
  };
  target.addEventListener("contextmenu", onMenu);
  return () => target.removeEventListener("contextmenu", onMenu);
}
