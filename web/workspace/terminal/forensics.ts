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

/** The page's input events and the counters of its mounted panes. */
export class Forensics {
  private readonly ring = new ForensicsRing();
  private readonly panes = new Map<string, PaneCounters>();
  private installed = false;

  record(event: ForensicsEvent, t: number = Date.now()): void {
    this.ring.push({ ...event, t });
  }

  /** Keeps a logged message when it reports a terminal read or write failure. */
  noteLoggedMessage(message: string): void {
    if (message.includes("Reading error") || message.includes("Writing error")) {
      this.record({ kind: "log", message: message.slice(0, LOG_CHARS) });
    }
  }

  /** The counters object is read live at dump time. Returns the unregister function. */
  registerPaneCounters(paneId: string, counters: PaneCounters): () => void {
    this.panes.set(paneId, counters);
    return () => {
      if (this.panes.get(paneId) === counters) this.panes.delete(paneId);
    };
  }

  readonly dump = (): ForensicsDump => {
    const byPane: Record<string, PaneCounters> = {};
    for (const [id, { keysSent, bytesReceived, parseMs }] of this.panes) {
      byPane[id] =
        parseMs === undefined ? { keysSent, bytesReceived } : { keysSent, bytesReceived, parseMs };
    }
    return { entries: this.ring.entries(), panes: byPane };
  };

  /** Starts recording the page's input events; later calls do nothing. */
  install(): void {
    if (this.installed || typeof window === "undefined") return;
    this.installed = true;
    const record = (event: ForensicsEvent): void => this.record(event);
    const capture = { capture: true, passive: true };
    window.addEventListener("keydown", (e) => record(keyEvent(e)), capture);
    window.addEventListener(
      "mousedown",
      (e) =>
        record({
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
        record({
          kind: "focus",
          element: describeElement(e.target instanceof Element ? e.target : null),
          documentHasFocus: document.hasFocus(),
        }),
      capture,
    );
    window.addEventListener("focus", () => record({ kind: "window-focus" }));
    window.addEventListener("blur", () => record({ kind: "window-blur" }));
    window.__inputForensics = { dump: this.dump };
  }
}
