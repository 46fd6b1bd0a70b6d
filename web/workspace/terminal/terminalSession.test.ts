import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { AgentRecording } from "../blocks/recordings/agentSession";

import type { CommandBlock } from "../blocks/types";
import type { Pane } from "../records";
import { PaneHub } from "./paneHub";
import { BASH_INTEGRATION, ZSH_INTEGRATION } from "./shells";
import { EXITED_NOTICE, STREAM_DIED_MESSAGE, WEDGED_MESSAGE } from "./terminalNotices";
import {
  initialSize,
  type TerminalSessionOptions,
  TerminalSession,
  type TerminalSurface,
} from "./terminalSession";
import { bytes, type FakePty, installFakePty, settle } from "./testPty";

const MARK_A = "\x1b]133;A\x07";
const MARK_B = "\x1b]133;B\x07";
const MARK_C = "\x1b]133;C\x07";
const markD = (code: number) => `\x1b]133;D;${code}\x07`;
const ESC = /\x1b\[[0-9;]*m/g;

/** A terminal surface that records what it is given and is sized by `fit`. */
class FakeTerminal implements TerminalSurface {
  cols = 80;
  rows = 24;
  readonly written: (string | Uint8Array)[] = [];
  readonly callbacks: (() => void)[] = [];
  acknowledge = true;
  focused = 0;
  private readonly data = new Set<(data: string) => void>();

  constructor(readonly cell = { cols: 120, rows: 30 }) {}

  fit = (): void => {
    this.cols = this.cell.cols;
    this.rows = this.cell.rows;
  };
  write(data: string | Uint8Array, callback?: () => void): void {
    this.written.push(data);
    if (callback && this.acknowledge) callback();
    else if (callback) this.callbacks.push(callback);
  }
  onData(listener: (data: string) => void) {
    this.data.add(listener);
    return { dispose: () => this.data.delete(listener) };
  }
  onBinary() {
    return { dispose: () => {} };
  }
  focus(): void {
    this.focused += 1;
  }
  type(data: string): void {
    for (const listener of this.data) listener(data);
  }
  /** Everything shown, decoded, colours removed. */
  text(): string {
    const decoder = new TextDecoder();
    return this.written
      .map((d) => (typeof d === "string" ? d : decoder.decode(d, { stream: true })))
      .join("")
      .replace(ESC, "");
  }
}

interface Mounted {
  session: TerminalSession;
  hub: PaneHub;
  terminal: FakeTerminal;
  fake: FakePty;
  respawn: ReturnType<typeof vi.fn<(paneId: string) => void>>;
  delivered: CommandBlock[][];
  /** Writes to the PTY, in order. */
  writes(): string[];
  /** Answers the waiting read with `chunk` (text is sent as UTF-8 bytes). */
  output(chunk: string | Uint8Array): Promise<void>;
  /** Answers the exit status request. */
  exit(code: number): Promise<void>;
}

let mounted: Mounted[] = [];
let paneCounter = 0;

function mount(
  pane: Partial<Pane> = {},
  extra: Partial<TerminalSessionOptions> & {
    cell?: { cols: number; rows: number };
    /** PTY commands answered at once (the rest wait for the test). */
    auto?: Record<string, unknown>;
  } = {},
): Mounted {
  const fake = installFakePty(extra.auto ?? { spawn: 0, write: null, resize: null, kill: null });
  const terminal = new FakeTerminal(extra.cell);
  const respawn = vi.fn<(paneId: string) => void>();
  const delivered: CommandBlock[][] = [];
  const hub = new PaneHub();
  paneCounter += 1;
  const session = new TerminalSession({
    pane: { id: `pane-t-${paneCounter}`, ...pane },
    shell: "zsh",
    terminal,
    fit: terminal.fit,
    isVisible: () => true,
    isActive: () => true,
    respawnPane: respawn,
    hub,
    deliverBlocks: (_, blocks) => delivered.push([...blocks]),
    clearBlocks: () => {},
    tempDir: () => Promise.reject(new Error("no temp here")),
    ...extra,
  });
  const m: Mounted = {
    session,
    hub,
    terminal,
    fake,
    respawn,
    delivered,
    writes: () =>
      fake.bridge.invoke.mock.calls
        .filter(([cmd]) => cmd === "plugin:pty|write")
        .map(([, args]) => String(args?.data)),
    output: async (chunk) => {
      await settle();
      await fake.answer("read", typeof chunk === "string" ? bytes(chunk) : chunk);
    },
    exit: async (code) => {
      await settle();
      await fake.answer("exitstatus", code);
    },
  };
  mounted.push(m);
  return m;
}

const lastBlocks = (m: Mounted) => m.delivered.at(-1) ?? [];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => {});
});

afterEach(() => {
  for (const m of mounted) m.session.dispose();
  mounted = [];
  vi.useRealTimers();
});

describe("starting the session", () => {
  it.each<[string, Partial<Pane>, string, Record<string, unknown>]>([
    [
      "zsh in the pane's folder",
      { cwd: "/home/u/proj" },
      "zsh",
      { file: "/bin/zsh", args: ["-l"], cwd: "/home/u/proj", env: { TERM: "xterm-256color" } },
    ],
    ["cmd.exe without a folder", {}, "cmd.exe", { file: "cmd.exe", args: [], cwd: null, env: {} }],
    ["an unknown program", {}, "/usr/bin/fish", { file: "/usr/bin/fish", args: [], env: {} }],
  ])("spawns %s", async (_, pane, shell, expected) => {
    const m = mount(pane, { shell });
    await settle();
    expect(m.fake.bridge.invoke.mock.calls[0]![1]).toMatchObject(expected);
  });

  it("starts a narrow pane at 100 columns and resizes it to its cell at first fit", async () => {
    const m = mount({}, { cell: { cols: 40, rows: 5 } });
    await settle();
    expect(m.fake.bridge.invoke.mock.calls[0]![1]).toMatchObject({ cols: 100, rows: 26 });
    await vi.advanceTimersByTimeAsync(20);
    expect(m.fake.calls().filter((c) => c.startsWith("resize"))).toEqual(["resize 40x5"]);
    expect(m.terminal.focused).toBeGreaterThan(0);
  });

  it.each<[number, number, { cols: number; rows: number }]>([
    [0, 0, { cols: 100, rows: 26 }],
    [59, 7, { cols: 100, rows: 26 }],
    [60, 8, { cols: 60, rows: 8 }],
    [NaN, 40, { cols: 100, rows: 40 }],
  ])("sizes a %ix%i cell as %j", (cols, rows, size) => {
    expect(initialSize(cols, rows)).toEqual(size);
  });

  it("writes a red line, logs, and drops keys when the shell cannot start", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const m = mount({}, { shell: " " });
    m.terminal.type("ls\r");
    m.terminal.type("x");
    expect(error.mock.calls[0]![0]).toMatch(/^\[TERM\] spawn FAILED pane pane-t-\d+: No shell/);
    expect(m.terminal.written[0]).toMatch(/^\x1b\[31mFailed to start shell process:.*No shell/);
    expect(m.terminal.text()).not.toContain(EXITED_NOTICE);
    expect(m.fake.calls()).toEqual([]);
  });

  it("reports a spawn the native side refuses the same way, and respawns later", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const m = mount({}, { auto: {} });
    m.terminal.type("ls");
    await m.fake.fail("spawn", "failed to spawn /bin/zsh: No such file or directory");
    expect(m.terminal.text()).toBe(
      "Failed to start shell process: failed to spawn /bin/zsh: No such file or directory\r\n",
    );
    await vi.advanceTimersByTimeAsync(10_000);
    expect(m.respawn).toHaveBeenCalledTimes(1);
    expect(m.fake.calls()).toEqual(["spawn"]);
  });
});

describe("shell integration", () => {
  const injectedAt = async (m: Mounted, line: string): Promise<number[]> => {
    const times: number[] = [];
    for (let t = 0; t <= 7000; t += 100) {
      const before = m.writes().filter((w) => w === `${line}\r`).length;
      await vi.advanceTimersByTimeAsync(100);
      if (m.writes().filter((w) => w === `${line}\r`).length > before) times.push(t + 100);
    }
    return times;
  };

  it("tries three times, at 300 ms and the 6th and 15th 300 ms tick, without a mark", async () => {
    const m = mount();
    expect(await injectedAt(m, ZSH_INTEGRATION)).toEqual([300, 1800, 4500]);
  });

  it("stops once a mark has arrived", async () => {
    const m = mount({}, { shell: "bash" });
    await vi.advanceTimersByTimeAsync(400);
    await m.output(`${MARK_A}$ ${MARK_B}`);
    expect(await injectedAt(m, BASH_INTEGRATION)).toEqual([]);
    expect(m.writes()).toEqual([`${BASH_INTEGRATION}\r`]);
  });

  it("types nothing into cmd.exe", async () => {
    const m = mount({}, { shell: "cmd.exe" });
    await vi.advanceTimersByTimeAsync(6000);
    expect(m.writes().filter((w) => w.includes("__tarsel_integrated"))).toEqual([]);
  });

  it.each<[string, Partial<TerminalSessionOptions>, RegExp, number]>([
    [
      "the script file when the temporary folder takes it",
      { tempDir: async () => "C:\\Temp\\", writeScript: async () => {} },
      /^\. 'C:\\Temp\\tarsel-shellint-pane-t-\d+\.ps1'\r$/,
      1,
    ],
    [
      "the Base64 form when it does not",
      { tempDir: async () => "C:\\Temp", writeScript: () => Promise.reject(new Error("denied")) },
      /^iex \(\[Text\.Encoding\]::UTF8\.GetString\(\[Convert\]::FromBase64String\('[\w+/=]+'\)+\r$/,
      0,
    ],
  ])("types into PowerShell %s", async (_, seams, typed, removed) => {
    const removeScript = vi.fn(async () => {});
    const m = mount({}, { shell: "powershell.exe", removeScript, ...seams });
    await vi.advanceTimersByTimeAsync(300);
    expect(m.writes()).toHaveLength(1);
    expect(m.writes()[0]).toMatch(typed);
    m.session.dispose();
    expect(removeScript).toHaveBeenCalledTimes(removed);
  });
});

describe("hiding the injected line", () => {
  const echo = `${ZSH_INTEGRATION}\r\n`;

  it("shows the output from the first mark on, never the echo", async () => {
    const m = mount();
    await vi.advanceTimersByTimeAsync(300);
    await m.output(echo);
    expect(m.terminal.text()).toBe("");
    await m.output(`\x1b[H\x1b[2J${MARK_A}% ${MARK_B}`);
    expect(m.terminal.text()).toBe(`${MARK_A}% ${MARK_B}`);
    await m.output("later");
    expect(m.terminal.text()).toBe(`${MARK_A}% ${MARK_B}later`);
  });

  it("shows everything held back at 5200 ms when no mark came", async () => {
    const m = mount();
    await m.output("Last login: today\r\n");
    await vi.advanceTimersByTimeAsync(5199);
    expect(m.terminal.text()).toBe("");
    await vi.advanceTimersByTimeAsync(1);
    expect(m.terminal.text()).toBe("Last login: today\r\n");
  });

  it("shows everything held back when the shell exits", async () => {
    const m = mount();
    await m.output("zsh: bad option\r\n");
    await m.exit(1);
    expect(m.terminal.text()).toMatch(/^zsh: bad option\r\n\r\n\[process exited with code 1\]/);
  });


  it("keeps a character cut at the moment of release whole", async () => {
    const m = mount();
    const euro = bytes("€");
    await m.output(new Uint8Array([...bytes("x"), euro[0]!]));
    await vi.advanceTimersByTimeAsync(5200);
    await m.output(euro.subarray(1));
    expect(m.terminal.text()).toBe("x€");
  });
});

describe("agent panes", () => {
  const agent = { agentConfig: { name: "C", cliCommand: "claude" } };
  const prompt = `${markD(0)}${MARK_A}% ${MARK_B}`;

  it("set up the shell first, then run the agent as a command with its own block", async () => {
    const m = mount(agent);
    await m.output("% ");
    await vi.advanceTimersByTimeAsync(1000);
    // The integration line is typed; the agent waits for the shell's marks, unseen.
    expect(m.writes()).toEqual([`${ZSH_INTEGRATION}\r`]);
    await m.output(`${ZSH_INTEGRATION}\r\n\x1b[H\x1b[2J${prompt}`);
    expect(m.terminal.text()).not.toContain("__tarsel");
    await vi.advanceTimersByTimeAsync(250);
    expect(m.writes().at(-1)).toBe("claude\r");
    await m.output(`c\bclaude\r\n${MARK_C}zsh: command not found: claude\r\n${markD(127)}`);
    await m.output(`${MARK_A}% ${MARK_B}`);
    m.terminal.type("ls\r");
    await m.output(`ls\r\n${MARK_C}a.txt\r\n${prompt}`);
    await vi.advanceTimersByTimeAsync(300);
    expect(lastBlocks(m).map((b) => [b.command, b.output, b.exitCode, b.agent])).toEqual([
      ["claude", "zsh: command not found: claude\n", 127, true],
      ["ls", "a.txt\n", 0, undefined],
    ]);
  });

  it("run a recorded agent that asks the terminal about itself and exits", async () => {
    const file = new URL("../blocks/recordings/agents/claude-offline.json", import.meta.url);
    const recording = JSON.parse(readFileSync(file, "utf8")) as AgentRecording;
    const m = mount(agent);
    await m.output(`\x1b[H\x1b[2J${prompt}`);
    await vi.advanceTimersByTimeAsync(750);
    expect(m.writes().at(-1)).toBe("claude\r");
    // zsh redraws the typed line over its first letter, then runs it.
    await m.output(`c\bclaude\x1b[?1l\x1b>\x1b[?2004l\r\r\n${MARK_C}`);
    for (const event of recording.events) if ("output" in event) await m.output(event.output);
    // zsh's mark for output without a final line break, then its prompt.
    await m.output(`${markD(0)}\x1b[1m\x1b[7m#\x1b[27m\x1b[1m\x1b[0m  \r \r${MARK_A}% ${MARK_B}`);
    // The terminal answers the CLI's device-attributes question once it has gone.
    m.terminal.type("\x1b[?1;2c");
    await vi.advanceTimersByTimeAsync(300);
    const [block] = lastBlocks(m);
    expect([block?.command, block?.exitCode, block?.state]).toEqual(["claude", 0, "done"]);
    expect(block?.output).toMatch(/^Welcome to Claude Code v[\d.]+\n/);
    expect(block?.output).toContain("Unable to connect to Anthropic services");
    expect(block?.output).not.toMatch(/[\x00-\x08\x0b-\x1f#]|\(B/);
    expect(m.writes().filter((w) => w.includes("1;2c"))).toEqual([]);
  });

  it("run the agent in a session block when the shell never marks its prompts", async () => {
    const m = mount(agent);
    await m.output("$ ");
    await vi.advanceTimersByTimeAsync(5200);
    expect(m.terminal.text()).toBe("$ ");
    await vi.advanceTimersByTimeAsync(250);
    expect(m.writes().at(-1)).toBe("claude\r");
    await m.output("thinking");
    await m.exit(3);
    expect(lastBlocks(m).map((b) => [b.command, b.state, b.exitCode])).toEqual([
      ["claude", "done", 3],
    ]);
  });

  it("drop a terminal's answer that comes back once the asker has gone", async () => {
    const m = mount();
    await m.output(prompt);
    const answer = "\x1b[?1;2c";
    m.terminal.type(answer);
    m.terminal.type("x");
    await m.output(`${MARK_C}asking\x1b[c`);
    m.terminal.type(answer);
    await settle();
    expect(m.writes().filter((w) => !w.includes("__tarsel"))).toEqual(["x", answer]);
  });
});

describe("output", () => {
  it("writes each byte chunk unchanged and decodes a split character once", async () => {
    const m = mount({ agentConfig: { name: "C", cliCommand: "claude" } });
    const euro = bytes("€");
    const first = euro.subarray(0, 1);
    const second = euro.subarray(1);
    await m.output(`${MARK_C}price: `);
    await m.output(first);
    await m.output(second);
    await m.output(markD(0));
    expect(m.terminal.written.slice(1, 3)).toEqual([first, second]);
    expect(m.terminal.written[1]).toBe(first);
    await vi.advanceTimersByTimeAsync(300);
    expect(lastBlocks(m).map((b) => b.output)).toEqual(["price: €"]);
    expect(m.session.counters.bytesReceived).toBe(bytes(`${MARK_C}price: €${markD(0)}`).length);
  });

  it("hands the typed command line to the block parser", async () => {
    const m = mount();
    await m.output(`${MARK_A}% ${MARK_B}`);
    for (const key of ["git stats", "\x7f", "us", "\x1b[A", "\r"]) m.terminal.type(key);
    await m.output(`${MARK_C}On branch main\r\n${markD(0)}`);
    await vi.advanceTimersByTimeAsync(300);
    expect(lastBlocks(m).map((b) => [b.command, b.exitCode])).toEqual([["git status", 0]]);
    expect(m.session.counters.keysSent).toBe(5);
    expect(m.writes().slice(-5)).toEqual(["git stats", "\x7f", "us", "\x1b[A", "\r"]);
  });

  it("delivers block snapshots at most once per frame or 250 ms", async () => {
    const frames: (() => void)[] = [];
    const m = mount({}, { requestFrame: (cb) => frames.push(cb), cancelFrame: () => {} });
    await m.output(`${MARK_C}a`);
    await m.output("b");
    await m.output("c");
    expect(m.delivered).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(250);
    expect(m.delivered.map((blocks) => blocks[0]?.output)).toEqual(["abc"]);
    await m.output("d");
    frames.at(-1)!();
    await vi.advanceTimersByTimeAsync(250);
    expect(m.delivered.map((blocks) => blocks[0]?.output)).toEqual(["abc", "abcd"]);
  });

  it("pauses reading while the terminal is far behind and resumes when it catches up", async () => {
    const m = mount({}, { shell: "/bin/sh" });
    m.terminal.acknowledge = false;
    const chunk = new Uint8Array(128 * 1024).fill(0x61);
    for (let i = 0; i < 9; i++) await m.output(chunk);
    expect(m.fake.waiting("read")).toHaveLength(0);
    for (const ack of m.terminal.callbacks.splice(0, 7)) ack();
    await settle();
    expect(m.fake.waiting("read")).toHaveLength(1);
  });
});

describe("a pane out of focus", () => {
  it("holds its output back and shows it before its own lines", async () => {
    const m = mount(
      { agentConfig: { name: "C", cliCommand: "claude" } },
      { outputPriority: () => "hidden" },
    );
    await m.output("held ");
    await m.output("back");
    expect(m.terminal.text()).toBe("");
    await m.exit(0);
    expect(m.terminal.text()).toBe("held back\r\n[process exited with code 0]\r\n");
  });

  it("shows what it held once it comes into view, and marks the page while it floods", async () => {
    const m = mount(
      { agentConfig: { name: "C", cliCommand: "claude" } },
      { outputPriority: () => "background" },
    );
    // The prompt's marks end the hidden integration line; what follows is the flood.
    await m.output(`${MARK_A}% ${MARK_B}`);
    const shown = m.terminal.text();
    await m.output(new Uint8Array(96 * 1024).fill(0x61));
    expect(m.terminal.text()).toBe(shown);
    m.session.showHeldOutput();
    expect(m.terminal.text()).toBe(`${shown}${"a".repeat(96 * 1024)}`);
    expect(m.hub.streaming.streaming).toBe(true);
  });
});

describe("exit", () => {
  it("writes the exit line, answers the first key after it once, sends nothing more", async () => {
    const m = mount({ agentConfig: { name: "C", cliCommand: "claude" } });
    await m.output("bye\r\n");
    await m.exit(0);
    const before = m.writes().length;
    for (const key of ["a", "b", "\r"]) m.terminal.type(key);
    const text = m.terminal.text();
    expect(text).toBe(`bye\r\n\r\n[process exited with code 0]\r\n\r\n${EXITED_NOTICE}\r\n`);
    expect(m.terminal.written.at(-1)).toContain(`\x1b[38;5;244m${EXITED_NOTICE}`);
    expect(m.writes()).toHaveLength(before);
    expect(m.hub.channels.inject(m.session.paneId, "x")).toBe(true);
    expect(m.writes()).toHaveLength(before);
  });

  it.each<[string, number, number, string | undefined, boolean]>([
    ["a quick failing exit in a folder", 1, 500, "/home/u/gone", true],
    ["a quick clean exit", 0, 500, "/home/u/p", false],
    ["a failing exit after 2 s", 1, 2500, "/home/u/p", false],
    ["a quick failing exit without a folder", 1, 500, undefined, false],
  ])("%s names the folder: %s", async (_, code, after, cwd, warns) => {
    const m = mount(cwd ? { cwd } : {});
    await vi.advanceTimersByTimeAsync(after);
    await m.exit(code);
    const text = m.terminal.text();
    expect(text).toContain(`[process exited with code ${code}]`);
    expect(text.includes("The shell exited immediately")).toBe(warns);
    if (warns) {
      expect(text).toContain(
        "The shell exited immediately — the workspace folder may be missing, or the shell " +
          `failed to start: ${cwd}\r\nOpen a new workspace (Home) or re-pick the folder.`,
      );
    }
  });

  it("closes the running blocks and delivers them at once", async () => {
    const m = mount({ agentConfig: { name: "C", cliCommand: "claude" } });
    await m.output(`${MARK_C}working`);
    await m.exit(2);
    expect(lastBlocks(m).map((b) => [b.state, b.exitCode])).toEqual([["done", 2]]);
  });
});

describe("watchdogs", () => {
  it.each<[number | undefined, boolean]>([
    [undefined, true],
    [1, true],
    [2, false],
  ])("a silent pane with %s respawns is respawned: %s", async (respawns, respawned) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const m = mount(respawns === undefined ? {} : { respawns });
    await vi.advanceTimersByTimeAsync(9999);
    expect(m.respawn).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(m.respawn.mock.calls).toEqual(respawned ? [[m.session.paneId]] : []);
    if (respawned) {
      expect(warn).toHaveBeenCalledWith(
        `[dead-pty] ${m.session.paneId}: zero bytes in 10000ms - respawning ` +
          `(attempt ${(respawns ?? 0) + 1})`,
      );
    }
    expect(m.terminal.text().includes(WEDGED_MESSAGE)).toBe(!respawned);
  });

  it("leaves a pane that printed something, and a disposed one, alone", async () => {
    const m = mount();
    await m.output("% ");
    const gone = mount();
    gone.session.dispose();
    await vi.advanceTimersByTimeAsync(10_000);
    expect([m.respawn.mock.calls.length, gone.respawn.mock.calls.length]).toEqual([0, 0]);
  });

  it.each<[string, boolean, string]>([
    ["without an exit", false, STREAM_DIED_MESSAGE],
    ["followed by the exit", true, "[process exited with code 0]"],
  ])("reports a read loop that ended %s", async (_, exits, shown) => {
    const m = mount({ agentConfig: { name: "C", cliCommand: "claude" } });
    await m.output("% ");
    await m.output(new Uint8Array(0));
    if (exits) await m.exit(0);
    await vi.advanceTimersByTimeAsync(1499);
    expect(m.terminal.text()).not.toContain(STREAM_DIED_MESSAGE);
    await vi.advanceTimersByTimeAsync(1);
    expect(m.terminal.text()).toContain(shown);
    expect(m.terminal.text().includes(STREAM_DIED_MESSAGE)).toBe(!exits);
  });
});

describe("paste and drop", () => {
  it("refuses an image over 20 MB and sends nothing", async () => {
    const m = mount();
    const arrayBuffer = vi.fn();
    await m.session.pasteImage({ blob: { size: 25 * 1024 * 1024, arrayBuffer }, ext: "png" });
    expect(m.terminal.text()).toBe(
      "\r\nThat image is 25 MB. Pastes over 20 MB are refused; " +
        "save it and give the agent the path.\r\n",
    );
    expect([arrayBuffer.mock.calls.length, m.writes()]).toEqual([0, []]);
  });

  it.each<[string, Parameters<TerminalSession["drop"]>[0], string[]]>([
    ["a Finder file with a space", { uriList: "file:///Users/My%20File" }, ['"/Users/My File"']],
    ["plain text", { plain: " npm test " }, ['"npm test"']],
    ["nothing usable", { plain: "  " }, []],
  ])("types %s without Enter", async (_, data, typed) => {
    const m = mount();
    await settle();
    m.session.drop(data);
    await settle();
    expect(m.writes()).toEqual(typed);
  });

  it("answers a drop on an exited shell with the notice", async () => {
    const m = mount({ agentConfig: { name: "C", cliCommand: "claude" } });
    await m.exit(0);
    m.session.drop({ plain: "x" });
    m.session.drop({ plain: "y" });
    expect(m.terminal.text().split(EXITED_NOTICE)).toHaveLength(3);
    expect(m.writes()).toEqual([]);
  });
});

describe("channels and unmount", () => {
  it("registers the pane while mounted and releases everything on dispose", async () => {
    const cleared = vi.fn();
    const m = mount({}, { clearBlocks: cleared });
    await settle();
    const id = m.session.paneId;
    const { channels, sessions } = m.hub;
    expect(sessions.count).toBe(1);
    expect(channels.inject(id, "echo a\necho b")).toBe(true);
    expect(channels.focus(id)).toBe(true);
    await settle();
    expect(m.writes()).toEqual(["echo a echo b"]);

    m.session.dispose();
    m.session.dispose();
    await settle();
    expect([channels.inject(id, "x"), channels.focus(id), sessions.count]).toEqual([
      false,
      false,
      0,
    ]);
    expect(cleared).toHaveBeenCalledWith(id);
    expect(m.fake.calls().filter((c) => c === "kill")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(m.writes()).toEqual(["echo a echo b"]);
    expect(m.respawn).not.toHaveBeenCalled();
  });

  it("logs a failed read and keeps it in its hub's forensics", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const m = mount();
    await m.output("% ");
    await m.fake.fail("read", "EIO");
    expect(error).toHaveBeenCalledWith("[TERM] Reading error: EIO");
    expect(m.hub.forensics.dump().entries).toMatchObject([
      { kind: "log", message: "[TERM] Reading error: EIO" },
    ]);
  });
});
