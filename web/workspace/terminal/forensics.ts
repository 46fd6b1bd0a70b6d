// Input forensics: the last 200 input events of the page and each pane's traffic counters,
// for diagnosing "my keys went nowhere" reports from the developer console
// (`__inputForensics.dump()`).

export interface Modifiers {
  alt: boolean;
  ctrl: boolean;
  meta: boolean;
  shift: boolean;
}

export type ForensicsEvent =
  /** `key`: the key's name, or "•" for a printable key (typed text is not kept). */
  | { kind: "key"; key: string; mods: Modifiers }
  | { kind: "mouse"; button: number; mods: Modifiers; controlState: boolean }
  | { kind: "focus"; element: string; documentHasFocus: boolean }
  | { kind: "window-focus" }
  | { kind: "window-blur" }
  | { kind: "window-refocused" }
  | { kind: "log"; message: string };

export type ForensicsEntry = ForensicsEvent & { t: number };

export interface PaneCounters {
  /** Keystroke batches written to the session. */
  keysSent: number;
  /** Output length: characters for text chunks, bytes for byte chunks. */
  bytesReceived: number;
  /** Milliseconds spent decoding output and cutting it into blocks. */
  parseMs?: number;
}

export interface ForensicsDump {
  entries: ForensicsEntry[];
  panes: Record<string, PaneCounters>;
}

export const FORENSICS_CAPACITY = 200;
const ELEMENT_CHARS = 80;
const LOG_CHARS = 300;

/** Keeps the newest `capacity` entries. */
export class ForensicsRing {
  private readonly items: ForensicsEntry[] = [];

  constructor(private readonly capacity = FORENSICS_CAPACITY) {}

  push(entry: ForensicsEntry): void {
    this.items.push(entry);
    if (this.items.length > this.capacity) this.items.splice(0, this.items.length - this.capacity);
  }

  entries(): ForensicsEntry[] {
    return this.items.slice();
  }
}

const ring = new ForensicsRing();
const panes = new Map<string, PaneCounters>();

export function recordForensics(event: ForensicsEvent, t: number = Date.now()): void {
  ring.push({ ...event, t });
}

/** Keeps a logged message when it reports a terminal read or write failure. */
export function noteLoggedMessage(message: string): void {
  if (message.includes("Reading error") || message.includes("Writing error")) {
    recordForensics({ kind: "log", message: message.slice(0, LOG_CHARS) });
  }
}

/** The counters object is read live at dump time. Returns the unregister function. */
export function registerPaneCounters(paneId: string, counters: PaneCounters): () => void {
  panes.set(paneId, counters);
  return () => {
    if (panes.get(paneId) === counters) panes.delete(paneId);
  };
}

export function forensicsDump(): ForensicsDump {
  const byPane: Record<string, PaneCounters> = {};
  for (const [id, { keysSent, bytesReceived, parseMs }] of panes) {
    byPane[id] = parseMs === undefined ? { keysSent, bytesReceived } : { keysSent, bytesReceived, parseMs };
  }
  return { entries: ring.entries(), panes: byPane };
}

interface KeyLike {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

const modifiersOf = (e: KeyLike | MouseEvent): Modifiers => ({
  alt: e.altKey,
  ctrl: e.ctrlKey,
  meta: e.metaKey,
  shift: e.shiftKey,
});

/** A key press as recorded: named keys by name, printable ones hidden. */
export function keyEvent(e: KeyLike): ForensicsEvent {
  // A printable key is one character (two code units for an astral one).
  const printable = [...(e.key ?? "")].length === 1;
  return { kind: "key", key: printable ? "•" : String(e.key), mods: modifiersOf(e) };
}

/** `tag.class names`, cut to 80 characters. */
export function describeElement(el: Element | null): string {
  if (!el) return "(none)";
  const className = typeof el.className === "string" ? el.className.trim() : "";
  const text = className ? `${el.tagName.toLowerCase()}.${className}` : el.tagName.toLowerCase();
  return text.slice(0, ELEMENT_CHARS);
}

declare global {
  interface Window {
    __inputForensics?: { dump(): ForensicsDump };
  }
}

let installed = false;

/** Starts recording the page's input events; later calls do nothing. */
export function installInputForensics(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  const capture = { capture: true, passive: true };
  window.addEventListener("keydown", (e) => recordForensics(keyEvent(e)), capture);
  window.addEventListener(
    "mousedown",
    (e) =>
      recordForensics({
        kind: "mouse",
        button: e.button,
        mods: modifiersOf(e),
        controlState: e.getModifierState?.("Control") ?? e.ctrlKey,
      }),
    capture,
  );
  window.addEventListener(
    "focusin",
    (e) =>
      recordForensics({
        kind: "focus",
        element: describeElement(e.target instanceof Element ? e.target : null),
        documentHasFocus: document.hasFocus(),
      }),
    capture,
  );
  window.addEventListener("focus", () => recordForensics({ kind: "window-focus" }));
  window.addEventListener("blur", () => recordForensics({ kind: "window-blur" }));
  window.__inputForensics = { dump: forensicsDump };
}
