// Per-pane channels other features use to reach a mounted terminal: typing text into
// its session and focusing it. A pane registers on mount and unregisters on unmount.

type InputHandler = (text: string) => void;
type FocusHandler = () => void;
/** Wrapped, so one function registered twice is two entries, each removed by its own call. */
type Entry<T> = { readonly handler: T };
type Table<T> = Map<string, Set<Entry<T>>>;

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

export class PaneChannels {
  private readonly inputs: Table<InputHandler> = new Map();
  private readonly focusers: Table<FocusHandler> = new Map();

  /** The handler writes text into the pane's session. Returns the unregister function. */
  registerInput(paneId: string, handler: InputHandler): () => void {
    return register(this.inputs, paneId, handler);
  }

  /**
   * Types text into a pane without submitting it: every CR, LF or CRLF becomes one space.
   * A lone "\r" is the one way to submit: senders type their text first and then send it on
   * its own. False when no mounted pane has that id.
   */
  inject(paneId: string, text: string): boolean {
    if (typeof text !== "string") return false;
    const line = text === "\r" ? text : text.replace(/\r\n|[\r\n]/g, " ");
    return call(this.inputs, paneId, (handler) => handler(line));
  }

  registerFocus(paneId: string, focus: FocusHandler): () => void {
    return register(this.focusers, paneId, focus);
  }

  /** Focuses a pane's terminal; false when the pane is not mounted. */
  focus(paneId: string): boolean {
    return call(this.focusers, paneId, (focus) => focus());
  }
}
