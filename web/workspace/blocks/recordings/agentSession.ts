// Drives an agent CLI in a real pseudo-terminal (util-linux `script`) in front of a headless
// xterm, so the CLI sees a terminal that answers its queries as a pane's does. Keeps every
// output chunk as it arrived, the answers, the titles the CLI set and the rendered screen.
// Node only: used by the agent recorder.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { createRequire } from "node:module";

import { screenLines } from "../screenText";

/** What the terminal did on its own: the answers it typed and the titles it was given. */
export type AgentEvent =
  | { output: string }
  /** Keys the recorder typed as the user. */
  | { input: string }
  /** The terminal's answer to a query in the output (device attributes, cursor position…). */
  | { answer: string }
  | { exit: number | null };

export interface AgentRecording {
  /** What the recording shows, in a sentence. */
  about: string;
  command: string;
  cols: number;
  rows: number;
  events: AgentEvent[];
  /** The visible rows at the end, right-trimmed, as the recorder's terminal showed them. */
  screen: string[];
  /** Every title the CLI set, in order. */
  titles: string[];
}

export const AGENT_COLS = 100;
export const AGENT_ROWS = 30;

// The package is CommonJS without named exports that Node can see from an ES module.
const { Terminal } = createRequire(import.meta.url)(
  "@xterm/headless",
) as typeof import("@xterm/headless");
type Terminal = import("@xterm/headless").Terminal;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class AgentSession {
  readonly events: AgentEvent[] = [];
  readonly titles: string[] = [];
  private readonly terminal: Terminal;
  private lastOutputAt = Date.now();
  private exitCode: number | null | undefined;
  private readonly exited: Promise<number | null>;

  private constructor(
    private readonly child: ChildProcessWithoutNullStreams,
    readonly command: string,
  ) {
    this.terminal = new Terminal({
      cols: AGENT_COLS,
      rows: AGENT_ROWS,
      allowProposedApi: true,
    });
    this.terminal.onData((data) => {
      this.events.push({ answer: data });
      if (this.exitCode === undefined) child.stdin.write(data);
    });
    this.terminal.onTitleChange((title) => this.titles.push(title));
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk: string) => {
      this.events.push({ output: chunk });
      this.terminal.write(chunk);
      this.lastOutputAt = Date.now();
    });
    this.exited = new Promise((resolve) => {
      child.on("exit", (code) => {
        this.exitCode = code;
        resolve(code);
      });
    });
  }

  /** Starts `command` through a shell in `cwd` with the given environment. */
  static start(command: string, cwd: string, env: Record<string, string>): AgentSession {
    const line = `stty cols ${AGENT_COLS} rows ${AGENT_ROWS}; exec ${command}`;
    const child = spawn("script", ["-q", "-f", "-c", line, "/dev/null"], {
      cwd,
      env: { TERM: "xterm-256color", COLORTERM: "truecolor", LANG: "C.UTF-8", ...env },
    });
    return new AgentSession(child, command);
  }

  get hasExited(): boolean {
    return this.exitCode !== undefined;
  }

  /** The visible rows now. */
  async screen(): Promise<string[]> {
    await new Promise<void>((resolve) => this.terminal.write("", resolve));
    return screenLines(this.terminal);
  }

  type(data: string): void {
    this.events.push({ input: data });
    this.child.stdin.write(data);
  }

  /** Waits until the screen shows `text` (then for the output to settle). */
  async waitForScreen(text: string | RegExp, timeoutMs = 60_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    const found = (lines: string[]) =>
      typeof text === "string" ? lines.join("\n").includes(text) : text.test(lines.join("\n"));
    while (!found(await this.screen())) {
      if (Date.now() > deadline) {
        throw new Error(
          `[record] ${this.command}: no ${String(text)} on screen:\n${(await this.screen()).join("\n")}`,
        );
      }
      if (this.hasExited) throw new Error(`[record] ${this.command} exited early.`);
      await sleep(50);
    }
    await this.settle();
  }

  /** Waits for the process to end by itself. */
  async waitForExit(timeoutMs = 60_000): Promise<number | null> {
    const code = await Promise.race([this.exited, sleep(timeoutMs).then(() => undefined)]);
    if (code === undefined) throw new Error(`[record] ${this.command} did not exit.`);
    await sleep(100);
    this.events.push({ exit: code });
    return code;
  }

  /** No output for `quietMs`. */
  async settle(quietMs = 700, timeoutMs = 20_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() - this.lastOutputAt < quietMs && Date.now() < deadline) await sleep(50);
  }

  async toRecording(about: string): Promise<AgentRecording> {
    return {
      about,
      command: this.command,
      cols: AGENT_COLS,
      rows: AGENT_ROWS,
      events: this.events,
      screen: await this.screen(),
      titles: this.titles,
    };
  }

  dispose(): void {
    if (this.exitCode === undefined) this.child.kill("SIGKILL");
    this.terminal.dispose();
  }
}
