// Keys typed before a click belong to the field that had the focus when they were typed.
// The web view hands keys to the page one at a time and clicks through a queue of their
// own, so while the page is busy a click on the next field can arrive ahead of letters
// typed before it, and those letters would land in the next field. Every event carries the
// time it happened on the desktop, which tells the two apart.

/** The fields whose text this keeps in order. */
type TextField = HTMLInputElement | HTMLTextAreaElement;

const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "email", "tel", "password", ""]);

export function isTextField(target: EventTarget | null): target is TextField {
  if (target instanceof HTMLTextAreaElement) {
    // The terminal's hidden input sends keys to a shell, not into its own value.
    return !target.classList.contains("xterm-helper-textarea");
  }
  return target instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(target.type);
}

interface Press {
  time: number;
  /** The text field that had the focus before the press, if any. */
  field: TextField | null;
}

export interface KeyFacts {
  key: string;
  timeStamp: number;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
}

/**
 * The field a key press belongs to when a later press moved the focus before the key
 * arrived; null when the key belongs where it landed.
 */
export function strayKeyOwner(key: KeyFacts, lastPress: Press | null, target: EventTarget | null): TextField | null {
  if (!lastPress || !lastPress.field || key.timeStamp >= lastPress.time) return null;
  if (key.ctrlKey || key.altKey || key.metaKey || key.isComposing) return null;
  if (key.key.length !== 1 && key.key !== "Backspace") return null;
  const field = lastPress.field;
  if (target === field || !field.isConnected || field.disabled || field.readOnly) return null;
  return field;
}

/** Types a character (or a Backspace) into `field` the way the user's key would have. */
export function typeInto(field: TextField, key: string): void {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  let next: string;
  let caret: number;
  if (key === "Backspace") {
    const from = start === end ? Math.max(0, start - 1) : start;
    next = field.value.slice(0, from) + field.value.slice(end);
    caret = from;
  } else {
    next = field.value.slice(0, start) + key + field.value.slice(end);
    caret = start + key.length;
  }
  // Through the element's own setter, so that React sees the change as the user's input.
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
  Object.getOwnPropertyDescriptor(proto.prototype, "value")?.set?.call(field, next);
  field.setSelectionRange(caret, caret);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

/** Keeps typed keys in the field they were typed in; returns the undo. */
export function keepTypingInOrder(target: Window = window): () => void {
  let lastPress: Press | null = null;
  const onPress = (event: MouseEvent): void => {
    const focused = target.document.activeElement;
    lastPress = { time: event.timeStamp, field: isTextField(focused) ? focused : null };
  };
  const onKey = (event: KeyboardEvent): void => {
    const owner = strayKeyOwner(event, lastPress, event.target);
    if (owner === null) return;
    event.preventDefault();
    event.stopPropagation();
    typeInto(owner, event.key);
  };
  target.addEventListener("mousedown", onPress, true);
  target.addEventListener("keydown", onKey, true);
  return () => {
    target.removeEventListener("mousedown", onPress, true);
    target.removeEventListener("keydown", onKey, true);
  };
}
