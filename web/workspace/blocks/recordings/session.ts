// Drives a real shell in a pseudo-terminal (util-linux `script`) the way a terminal
// pane does: it injects the integration line on the pane's schedule, types command
// lines, and keeps every output chunk as it arrived. Node only: used by the recorder
// and by the tests that run the real shells.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { shellLaunch } from "../../terminal/shells";

export type SessionEvent =
  | { output: string }
  /** Keys the user typed (what the pane's input tracking sees). */
  | { input: string }
  /** The integration line the pane types by itself, "\r" included. */
  | { inject: string }
  | { exit: number | null };

export interface Recording {
  shell: string;
  program: string;
  args: string[];
  events: SessionEvent[];
}

const COLS = 100;
const ROWS = 30;
const RC_FILES = [
  ".profile",
  ".bash_profile",
  ".bashrc",
  ".bash_logout",
  ".zshenv",
  ".zprofile",
  ".zshrc",
  ".zlogin",
  ".zlogout",
];
// The pane's attempts: 300 ms after mount, then on the 6th and 15th 300 ms tick.
const INJECT_AT_MS = [300, 1800, 4500];
const MARK = "\x1b]133;";

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const countOf = (text: string, needle: string): number => text.split(needle).length - 1;

export class ShellSession {
  readonly events: SessionEvent[] = [];
  private text = "";
  private lastOutputAt = Date.now();
  private exitCode: number | null | undefined;
  private failure: string | null = null;
  private readonly exited: Promise<number | null>;

  private constructor(
    readonly recording: Omit<Recording, "events">,
    private readonly child: ChildProcessWithoutNullStreams,
    private readonly home: string,
  ) {
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk: string) => {
      this.events.push({ output: chunk });
      this.text += chunk;
      this.lastOutputAt = Date.now();
    });
    this.exited = new Promise((resolve) => {
      child.on("exit", (code) => {
        this.exitCode = code;
        resolve(code);
      });
      child.on("error", (error) => {
        this.failure = `Could not start util-linux script: ${error.message}`;
        this.exitCode = null;
        resolve(null);
      });
    });
  }

  /** Starts `shell` ("bash" or "zsh") with an empty HOME, so no user rc file runs. */
  static start(shell: string): ShellSession {
    const launch = shellLaunch(shell);
    const home = mkdtempSync(join(tmpdir(), "tarsel-rec-"));
    for (const file of RC_FILES) writeFileSync(join(home, file), "");
    const exec = [launch.program, ...launch.args].join(" ");
    const command = `stty cols ${COLS} rows ${ROWS}; exec ${exec}`;
    const child = spawn("script", ["-q", "-f", "-c", command, "/dev/null"], {
      cwd: home,
      env: {
        HOME: home,
        PATH: "/usr/local/bin:/usr/bin:/bin",
        LANG: "C.UTF-8",
        ...launch.env,
      },
    });
    const recording = { shell, program: launch.program, args: launch.args };
    return new ShellSession(recording, child, home);
  }

  get output(): string {
    return this.text;
  }

  marksSeen(): boolean {
    return this.text.includes(MARK);
  }

  /** Types the integration line on the pane's schedule until the shell prints a mark. */
  async integrate(line: string, timeoutMs = 10_000): Promise<void> {
    const started = Date.now();
    for (const at of INJECT_AT_MS) {
      await this.waitFor(() => this.marksSeen() || Date.now() >= started + at, at + 1000);
      if (this.marksSeen()) break;
      this.inject(line);
    }
    await this.waitFor(() => this.text.includes(`${MARK}B`), timeoutMs - (Date.now() - started));
    await this.settle();
  }

  inject(line: string): void {
    const data = `${line}\r`;
    this.events.push({ inject: data });
    this.child.stdin.write(data);
  }

  type(data: string): void {
    this.events.push({ input: data });
    this.child.stdin.write(data);
  }

  /** Types each line with Enter and waits for the shell's next prompt. */
  async run(lines: string[], timeoutMs = 10_000): Promise<void> {
    const finished = countOf(this.text, `${MARK}D`);
    const prompts = countOf(this.text, `${MARK}B`);
    for (const line of lines) {
      this.type(`${line}\r`);
      await this.settle();
    }
    await this.waitFor(
      () =>
        countOf(this.text, `${MARK}D`) > finished && countOf(this.text, `${MARK}B`) > prompts,
      timeoutMs,
    );
    await this.settle();
  }

  /** Types a line and waits until the command it starts has printed `expected`. */
  async start(line: string, expected: string, timeoutMs = 10_000): Promise<void> {
    const from = this.text.length;
    this.type(`${line}\r`);
    await this.waitFor(() => {
      const started = this.text.indexOf(`${MARK}C`, from);
      return started >= 0 && this.text.indexOf(expected, started) >= 0;
    }, timeoutMs);
    await this.settle();
  }

  /** Types `exit` and waits for the process to end. */
  async exit(timeoutMs = 10_000): Promise<number | null> {
    this.type("exit\r");
    const code = await Promise.race([this.exited, sleep(timeoutMs).then(() => undefined)]);
    if (code === undefined) throw new Error(`The ${this.recording.shell} session did not exit.`);
    await sleep(50);
    this.events.push({ exit: code });
    return code;
  }

  /**
   * Ends the session (if still running) and removes its HOME. The shell under `script`
   * outlives a killed `script` for a moment (it saves its history on the hang-up), so the
   * removal waits for the exit and retries while files still appear.
   */
  async dispose(): Promise<void> {
    if (this.exitCode === undefined) {
      this.child.kill("SIGKILL");
      await Promise.race([this.exited, sleep(2000)]);
    }
    rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 50 });
  }

  toRecording(): Recording {
    return { ...this.recording, events: this.events };
  }

  private idleFor(ms: number): boolean {
    return Date.now() - this.lastOutputAt >= ms;
  }

  private settle(): Promise<void> {
    return this.waitFor(() => this.idleFor(150), 5000);
  }

  private async waitFor(done: () => boolean, timeoutMs: number): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (!done()) {
      if (this.failure !== null) throw new Error(this.failure);
      if (this.exitCode !== undefined) {
        throw new Error(`The ${this.recording.shell} session ended unexpectedly.`);
      }
      if (Date.now() > deadline) {
        throw new Error(`The ${this.recording.shell} session timed out; output: ${
          JSON.stringify(this.text.slice(-400))}`);
      }
      await sleep(20);
    }
  }
}
