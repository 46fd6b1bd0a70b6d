// The desktop clipboard from the page. The web view lets the page's own editing commands
// reach the system clipboard, so copy and paste run as if the user had chosen them from an
// editing menu: a paste arrives as a real paste event, with its text and images, at the
// focused element.

/** Puts `text` on the clipboard; false when the web view refused. */
export function copyText(text: string, doc: Document = document): boolean {
  // Copying a selected text field's value makes the web view offer the text in every
  // plain-text form desktop applications ask for.
  const previous = doc.activeElement;
  const field = doc.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.setAttribute("aria-hidden", "true");
  field.style.cssText = "position:fixed;top:0;left:0;width:1px;height:1px;opacity:0;";
  doc.body.appendChild(field);
  let copied = false;
  try {
    field.select();
    copied = doc.execCommand("copy");
  } catch {
    copied = false;
  } finally {
    field.remove();
    if (previous instanceof HTMLElement) previous.focus({ preventScroll: true });
  }
  const api = doc.defaultView?.navigator.clipboard;
  if (copied || !api) return copied;
  // The asynchronous clipboard is the second way in, where the editing command is refused.
  api.writeText(text).catch((err: unknown) => {
    console.warn(`[clipboard] the copy was refused: ${String(err)}`);
  });
  return true;
}

/** Pastes the clipboard into the focused element; false when the web view refused. */
export function pasteIntoFocused(doc: Document = document): boolean {
  try {
    return doc.execCommand("paste");
  } catch {
    return false;
  }
}
