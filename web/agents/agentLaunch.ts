// What a freshly mounted terminal types to start its agent, and when.

export type ShellKind = "posix" | "powershell" | "cmd";

export type AgentLaunchMode = "none" | "native-flag" | "prompt-preamble";

export interface AgentLaunch {
  /** Typed into the shell, followed by Enter. */
  command: string;
  mode: AgentLaunchMode;
  /** Typed into the agent once it has started; "" when there is nothing to type. */
  initialPrompt: string;
}

export interface AgentLaunchState {
  hasCommand: boolean;
  oneShot: boolean;
  /** The pane's one-shot ledger entry is set. */
  ledgerHasKey: boolean;
  bytesReceived: number;
  waitedMs: number;
  /** How long a silent shell is waited for before the command is typed blind. */
  failOpenMs?: number;
}

export type AgentLaunchAction = "skip" | "wait" | "type";

export interface AgentLaunchDecision {
  action: AgentLaunchAction;
  /** Record in the ledger that this pane's one-shot command has been typed. */
  markOneShot: boolean;
}

export const AGENT_LAUNCH_FAIL_OPEN_MS = 15000;

export function decideAgentLaunch(state: AgentLaunchState): AgentLaunchDecision {
  const failOpenMs = state.failOpenMs ?? AGENT_LAUNCH_FAIL_OPEN_MS;
  if (!state.hasCommand) return { action: "skip", markOneShot: false };
  if (state.oneShot && state.ledgerHasKey) return { action: "skip", markOneShot: false };
  if (state.bytesReceived === 0 && state.waitedMs < failOpenMs) {
    return { action: "wait", markOneShot: false };
  }
  return { action: "type", markOneShot: state.oneShot };
}

/** The kind of a pane's shell program: "powershell.exe", "cmd.exe", else posix. */
export function shellKindOf(shell: string): ShellKind {
  const program = shell.trim().toLowerCase();
  const name = program.slice(Math.max(program.lastIndexOf("/"), program.lastIndexOf("\\")) + 1);
  if (name === "powershell.exe") return "powershell";
  if (name === "cmd.exe") return "cmd";
  return "posix";
}

const FLAG = "--append-system-prompt";

export function buildAgentLaunch(
  cliCommand: string,
  systemPrompt: string | undefined,
  initialPrompt: string | undefined,
  shellKind: ShellKind,
): AgentLaunch {
  const typed = typedText(initialPrompt ?? "");
  const first = typed.trim() === "" ? "" : typed;
  const system = (systemPrompt ?? "").trim();
  if (system === "") return { command: cliCommand, mode: "none", initialPrompt: first };

  const [head = "", ...rest] = cliCommand.trim().split(/\s+/);
  if (head.toLowerCase() === "claude" && flagIsSafe(system, shellKind)) {
    const quoted = quoteForShell(system, shellKind === "powershell" ? "powershell" : "posix");
    const tail = rest.length > 0 ? ` ${rest.join(" ")}` : "";
    const command = `${head} ${FLAG} ${quoted}${tail}`;
    return { command, mode: "native-flag", initialPrompt: first };
  }

  const preamble = `[System instructions]\n${typedText(system)}`;
  return {
    command: cliCommand,
    mode: "prompt-preamble",
    initialPrompt: first === "" ? preamble : `${preamble}\n\n${first}`,
  };
}

// cmd.exe has no quoting that keeps prompt text inert. Windows PowerShell passes an argument's
// inner double quotes to the program unescaped, so the program would split it at them and
// read the pieces as further options; such a prompt is typed as a preamble instead.
function flagIsSafe(system: string, shellKind: ShellKind): boolean {
  return shellKind === "posix" || (shellKind === "powershell" && !system.includes('"'));
}

/**
 * One shell word holding `text` literally, on one line: line breaks and other control
 * characters become spaces (typed into a terminal they would edit or submit the line).
 */
export function quoteForShell(text: string, shellKind: "posix" | "powershell"): string {
  const line = text.replace(/\r\n|[\u0000-\u001f\u007f-\u009f]/g, " ").trim();
  if (shellKind === "posix") return `'${line.replace(/'/g, "'\\''")}'`;
  // PowerShell also ends a single-quoted string at the typographic single quotes.
  return `'${line.replace(/['\u2018\u2019\u201a\u201b]/g, "$&$&")}'`;
}

// Text typed into an agent keeps its line breaks (as LF: a CR would submit mid-text) but loses
// the control characters that a terminal reads as keys (interrupt, erase, escape sequences).
function typedText(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(/[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g, "");
}
