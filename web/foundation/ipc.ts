// The one place the front end touches the native bridge global. Everything else
// goes through invoke/listen/signalReady so tests and a plain browser behave
// predictably when the global is absent.

export type IpcArgs = Record<string, unknown>;

export interface TarselIpcGlobal {
  /** Rejects with a plain string: the finished error message. */
  invoke(cmd: string, args?: IpcArgs): Promise<unknown>;
  /** Returns the function that removes the handler. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** Events queued by the native side before this call are delivered after it. */
  ready(): Promise<void>;
}

declare global {
  interface Window {
    __TARSEL_IPC__?: TarselIpcGlobal;
  }
}

export const OPEN_FOLDER_EVENT = "tarsel://open-folder";
export const WINDOW_REFOCUSED_EVENT = "tarsel://window-refocused";
export const CLOSE_REQUESTED_EVENT = "tarsel://close-requested";

export const BRIDGE_MISSING_MESSAGE = "The TarselSpace native bridge is not available.";

/**
 * A failed command. `message` is the native side's text unchanged (it is already
 * a finished sentence meant for the user); `command` is kept for diagnostics.
 */
export class IpcError extends Error {
  override name = "IpcError";
  readonly command: string;

  constructor(command: string, message: string) {
    super(message);
    this.command = command;
  }
}

function bridge(): TarselIpcGlobal | undefined {
  // globalThis rather than window: it is the same object in the page, and it
  // also exists in a non-DOM test environment.
  return (globalThis as { __TARSEL_IPC__?: TarselIpcGlobal }).__TARSEL_IPC__;
}

export function isBridgeAvailable(): boolean {
  return bridge() !== undefined;
}

/** The text to show for anything caught from a command or event handler. */
export function errorMessage(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  if (typeof e === "object" && e !== null && "message" in e && typeof e.message === "string") {
    return e.message;
  }
  try {
    const json = JSON.stringify(e);
    if (json !== undefined) return json;
  } catch {
    // Cyclic or otherwise unserialisable: fall through to String().
  }
  return String(e);
}

/**
 * Calls a native command. Resolves with the result as the bridge delivers it
 * (bytes as Uint8Array, everything else decoded JSON); the type parameter is
 * the caller's promise, not a runtime check. Always rejects with an IpcError.
 */
export async function invoke<T>(cmd: string, args?: IpcArgs): Promise<T> {
  const ipc = bridge();
  if (ipc === undefined) throw new IpcError(cmd, BRIDGE_MISSING_MESSAGE);
  try {
    return (await ipc.invoke(cmd, args)) as T;
  } catch (e) {
    throw e instanceof IpcError ? e : new IpcError(cmd, errorMessage(e));
  }
}

/**
 * Subscribes to a native event. Without a bridge there is nothing to hear, so
 * this is a no-op rather than an error. The returned function may be called
 * any number of times.
 */
export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  const ipc = bridge();
  if (ipc === undefined) return () => {};
  let unlisten: (() => void) | undefined = ipc.listen(event, (payload) => handler(payload as T));
  return () => {
    const once = unlisten;
    unlisten = undefined;
    once?.();
  };
}

/**
 * Tells the native side this page's listeners are installed, so events it
 * queued during start-up are delivered now. Without a bridge nothing is queued.
 */
export async function signalReady(): Promise<void> {
  const ipc = bridge();
  if (ipc === undefined) return;
  try {
    await ipc.ready();
  } catch (e) {
    throw new IpcError("ready", errorMessage(e));
  }
}
