// The desktop clipboard from the page. The web view lets the page's own editing commands
// reach the system clipboard, so copy and paste run as if the user had chosen them from an
// editing menu: a paste arrives as a real paste event, with its text and images, at the
// focused element.

/** Puts `text` on the clipboard; false when the web view refused. */
export function copyText(text: string, doc: Document = document): boolean {
  let copied = false;
  const onCopy = (event: ClipboardEvent): void => {
    if (!event.clipboardData) return;
    event.clipboardData.setData("text/plain", text);
    event.preventDefault();
    // Whatever is focused would otherwise put its own selection there.
    event.stopImmediatePropagation();
    copied = true;
  };
  doc.addEventListener("copy", onCopy, true);
  try {
    doc.execCommand("copy");
  } catch {
    copied = false;
  } finally {
    doc.removeEventListener("copy", onCopy, true);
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
