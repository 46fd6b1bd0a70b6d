// The agent launch sequence of one mounted terminal pane: wait for the shell's first output,
// type the agent's command, then its first prompt and Enter.
import { type AgentConfig, hasAgentCommand } from "./agentConfig";
import { buildAgentLaunch, decideAgentLaunch, shellKindOf } from "./agentLaunch";

/** The part of the window's session storage the sequence uses. */
export interface LaunchStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export type LaunchPhase = "armed" | "waiting" | "wrote" | "skipped";

/** The last step of a pane's launch, kept in session storage for diagnosis. */
export interface LaunchLogEntry {
  phase: LaunchPhase;
  /** Milliseconds since the pane mounted (not for "armed"). */
  waited?: number;
  /** Output bytes seen so far ("waiting" and "wrote"). */
  bytes?: number;
  /** The first 60 characters of the typed command ("wrote"). */
  cmd?: string;
  /** Epoch milliseconds. */
  at: number;
}

export interface AgentLauncherOptions {
  paneId: string;
  /** The pane's agent as it is at mount; later edits do not reach this launch. */
  config: AgentConfig | null | undefined;
  /** The pane's shell program: "zsh", "powershell.exe", "cmd.exe", … */
  shell: string;
  /** Types text into the pane's pseudo-terminal. */
  write: (data: string) => void | Promise<unknown>;
  /** Opens the command block that the whole agent session runs in. */
  beginSessionBlock?: (command: string) => void;
  /**
   * Whether the shell can take the command: a pane that sets up its shell first (shell
   * integration) holds the launch until then. Output before that does not count.
   */
  ready?: () => boolean;
  /** Defaults to the window's session storage; null keeps no ledger and no log. */
  storage?: LaunchStorage | null;
  now?: () => number;
  setTimeout?: (callback: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
  /** Console line sink. */
  log?: (line: string) => void;
}

export interface AgentLauncher {
  /** The command will be typed: the pane then types no shell-integration line of its own. */
  readonly armed: boolean;
  /** Counts output bytes from the pane's pseudo-terminal. */
  onOutput(bytes: number): void;
  /** Cancels every pending step; safe to call again. */
  dispose(): void;
}

export const oneShotKey = (paneId: string): string => `tarsel.oneshot.${paneId}`;
export const launchLogKey = (paneId: string): string => `tarsel.launchlog.${paneId}`;

const FIRST_CHECK_MS = 500;
const RECHECK_MS = 250;
const PROMPT_DELAY_MS = 2500;
const SUBMIT_DELAY_MS = 3100;
const LOGGED_COMMAND_CHARS = 60;

export function createAgentLauncher(options: AgentLauncherOptions): AgentLauncher {
  const { paneId } = options;
  const storage = options.storage === undefined ? sessionStorageOrNull() : options.storage;
  const now = options.now ?? Date.now;
  const setTimer = options.setTimeout ?? ((fn, ms) => globalThis.setTimeout(fn, ms));
  const clearTimer =
    options.clearTimeout ??
    ((handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>));
  const log = options.log ?? ((line) => console.info(line));

  const config = options.config;
  const cliCommand = hasAgentCommand(config) ? config.cliCommand : "";
  const oneShot = config?.oneShot === true;
  const ledgerKey = oneShotKey(paneId);
  const timers = new Set<unknown>();
  let bytesReceived = 0;
  let disposed = false;

  const read = (key: string): string | null => {
    try {
      return storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };
  const store = (key: string, value: string): void => {
    try {
      storage?.setItem(key, value);
    } catch (err) {
      log(`[agent-launch] ${paneId} could not save ${key}: ${errorText(err)}`);
    }
  };
  const record = (entry: Omit<LaunchLogEntry, "at">): void =>
    store(launchLogKey(paneId), JSON.stringify({ ...entry, at: now() }));
  const send = (data: string): void => {
    const failed = (err: unknown) =>
      log(`[agent-launch] ${paneId} write failed: ${errorText(err)}`);
    try {
      Promise.resolve(options.write(data)).catch(failed);
    } catch (err) {
      failed(err);
    }
  };
  const schedule = (ms: number, step: () => void): void => {
    if (disposed) return;
    const handle = setTimer(() => {
      timers.delete(handle);
      if (!disposed) step();
    }, ms);
    timers.add(handle);
  };
  const decide = (waitedMs: number) =>
    decideAgentLaunch({
      hasCommand: cliCommand !== "",
      oneShot,
      ledgerHasKey: read(ledgerKey) === "1",
      bytesReceived: options.ready === undefined || options.ready() ? bytesReceived : 0,
      waitedMs,
    });

  const armed = decide(0).action !== "skip";
  if (armed) {
    const launch = buildAgentLaunch(
      cliCommand,
      textField(config?.systemPrompt),
      textField(config?.initialPrompt),
      shellKindOf(options.shell),
    );
    const check = (waited: number): void => {
      const decision = decide(waited);
      if (decision.action === "wait") {
        record({ phase: "waiting", waited, bytes: bytesReceived });
        schedule(RECHECK_MS, () => check(waited + RECHECK_MS));
        return;
      }
      if (decision.action === "skip") {
        record({ phase: "skipped", waited });
        return;
      }
      log(`[agent-launch] ${paneId} writing after ${waited}ms (bytes ${bytesReceived})`);
      const cmd = Array.from(launch.command).slice(0, LOGGED_COMMAND_CHARS).join("");
      record({ phase: "wrote", waited, bytes: bytesReceived, cmd });
      if (decision.markOneShot) store(ledgerKey, "1");
      try {
        options.beginSessionBlock?.(launch.command);
      } catch (err) {
        log(`[agent-launch] ${paneId} could not open the session block: ${errorText(err)}`);
      }
      send(`${launch.command}\r`);
      if (launch.initialPrompt !== "") {
        schedule(PROMPT_DELAY_MS, () => send(launch.initialPrompt));
        schedule(SUBMIT_DELAY_MS, () => send("\r"));
      }
    };
    record({ phase: "armed" });
    schedule(FIRST_CHECK_MS, () => check(FIRST_CHECK_MS));
  }

  return {
    armed,
    onOutput(bytes: number) {
      if (!disposed && Number.isFinite(bytes) && bytes > 0) bytesReceived += bytes;
    },
    dispose() {
      disposed = true;
      for (const handle of timers) clearTimer(handle);
      timers.clear();
    },
  };
}

function textField(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

function sessionStorageOrNull(): LaunchStorage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    // Reading sessionStorage throws where the page may not use storage.
    return null;
  }
}
