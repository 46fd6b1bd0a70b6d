// Per-pane channels other features use to reach a mounted terminal: typing text into
// its session and focusing it. A pane registers on mount and unregisters on unmount.

type InputHandler = (text: string) => void;
type FocusHandler = () => void;
/** Wrapped, so one function registered twice is two entries, each removed by its own call. */
type Entry<T> = { readonly handler: T };
type Table<T> = Map<string, Set<Entry<T>>>;

const inputs: Table<InputHandler> = new Map();
const focusers: Table<FocusHandler> = new Map();

function register<T>(table: Table<T>, paneId: string, handler: T): () => void {
  const set = table.get(paneId) ?? new Set<Entry<T>>();
  table.set(paneId, set);
  const entry: Entry<T> = { handler };
  set.add(entry);
  return () => {
    set.delete(entry);
    if (set.size === 0 && table.get(paneId) === set) table.delete(paneId);
  };
}

function call<T>(table: Table<T>, paneId: string, run: (handler: T) => void): boolean {
  const set = table.get(paneId);
  if (!set || set.size === 0) return false;
  for (const { handler } of [...set]) {
    try {
      run(handler);
    } catch (err) {
      console.error(`[TERM] pane channel handler failed for ${paneId}: ${String(err)}`);
    }
  }
  return true;
}

/** The handler writes text into the pane's session. Returns the unregister function. */
export function registerPaneInput(paneId: string, handler: InputHandler): () => void {
  return register(inputs, paneId, handler);
}

/**
 * Types text into a pane without submitting it: every CR, LF or CRLF becomes one space.
 * False when no mounted pane has that id.
 */
export function injectIntoPane(paneId: string, text: string): boolean {
  if (typeof text !== "string") return false;
  const line = text.replace(/\r\n|[\r\n]/g, " ");
  return call(inputs, paneId, (handler) => handler(line));
}

export function registerPaneFocus(paneId: string, focus: FocusHandler): () => void {
  return register(focusers, paneId, focus);
}

/** Focuses a pane's terminal; false when the pane is not mounted. */
export function focusPane(paneId: string): boolean {
  return call(focusers, paneId, (focus) => focus());
}
