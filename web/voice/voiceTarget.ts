// Where dictated text goes: the pane or field that had focus when the recording began.
import { injectIntoPane } from "../workspace/terminal/paneInput";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import type { VoiceTarget } from "./transcribe";

/** The terminal emulator's hidden keystroke input is not a field of ours. */
const TERMINAL_INPUT_CLASS = "xterm-helper-textarea";
const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "email", "tel", "password", ""]);

export function captureVoiceTarget(doc: Document = document): VoiceTarget {
  const focused = doc.activeElement;
  if (!(focused instanceof HTMLElement)) return { kind: "none" };
  const pane = focused.closest<HTMLElement>("[data-pane-id]");
  const paneId = pane?.dataset.paneId;
  if (paneId) return { kind: "terminal", paneId };
  const isField =
    focused instanceof HTMLTextAreaElement ||
    (focused instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(focused.type));
  if (!isField || focused.classList.contains(TERMINAL_INPUT_CLASS)) return { kind: "none" };
  if (focused.readOnly || focused.disabled) return { kind: "none" };
  return { kind: "field", element: focused };
}

function insertIntoField(field: HTMLInputElement | HTMLTextAreaElement, text: string): void {
  field.focus();
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  const next = field.value.slice(0, start) + text + field.value.slice(end);
  // The prototype's setter, so that React's value tracking sees the change.
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value")?.set?.call(field, next);
  const caret = start + text.length;
  try {
    field.setSelectionRange(caret, caret);
  } catch {
    // Some input types have no selection; the text is in either way.
  }
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

/** True when the page took the text; false sends it to the front application. */
export function deliverVoiceText(text: string, target: VoiceTarget): boolean {
  if (target.kind === "terminal") {
    if (injectIntoPane(target.paneId, text)) return true;
    const active = useWorkspaceStore.getState().activePaneId();
    return active !== null && injectIntoPane(active, text);
  }
  if (target.kind === "field" && target.element.isConnected) {
    insertIntoField(target.element, text);
    return true;
  }
  return false;
}
