import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { AgentConfig } from "./agentConfig";
import {
  type AgentLauncher,
  type AgentLauncherOptions,
  createAgentLauncher,
  type LaunchLogEntry,
  launchLogKey,
  oneShotKey,
  type LaunchStorage,
} from "./launchSequence";

const PANE = "pane-abc-1";
const START = 1_700_000_000_000;

/** Session storage that remembers every value written, so the log's steps can be read back. */
class FakeStorage implements LaunchStorage {
  readonly values = new Map<string, string>();
  readonly history: [string, string][] = [];
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.values.set(key, value);
    this.history.push([key, value]);
  }
  logEntries(): LaunchLogEntry[] {
    return this.history
      .filter(([key]) => key === launchLogKey(PANE))
      .map(([, value]) => JSON.parse(value) as LaunchLogEntry);
  }
}

function mount(config: AgentConfig | undefined, extra: Partial<AgentLauncherOptions> = {}) {
  const writes: [number, string][] = [];
  const lines: string[] = [];
  const events: string[] = [];
  const storage = (extra.storage as FakeStorage | undefined) ?? new FakeStorage();
  const launcher = createAgentLauncher({
    paneId: PANE,
    config,
    shell: "zsh",
    write: (data) => {
      writes.push([Date.now() - START, data]);
      events.push(`write ${data}`);
    },
    beginSessionBlock: (command) => events.push(`block ${command}`),
    storage,
    now: () => Date.now(),
    log: (line) => lines.push(line),
    ...extra,
  });
  return { launcher, writes, lines, events, storage };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => {
  vi.useRealTimers();
});

const claude: AgentConfig = {
  name: "Claude Code",
  cliCommand: "claude",
  oneShot: true,
  systemPrompt: "Be brief",
  initialPrompt: "Fix the build",
};
const typed = "claude --append-system-prompt 'Be brief'\r";

describe("typing the command", () => {
  it.each<[string, number | null, number, number]>([
    // output at (ms after mount), written at, bytes seen
    ["the prompt arrives before the first check", 120, 500, 42],
    ["the prompt arrives while waiting", 1100, 1250, 42],
    ["the shell stays silent", null, 15000, 0],
  ])("%s", (_, outputAt, writtenAt, bytes) => {
    const { launcher, writes, lines, events, storage } = mount(claude);
    expect(launcher.armed).toBe(true);
    if (outputAt !== null) {
      vi.advanceTimersByTime(outputAt);
      launcher.onOutput(40);
      launcher.onOutput(2);
    }
    vi.advanceTimersByTime(writtenAt - 1 - (outputAt ?? 0));
    expect(writes).toEqual([]);

    vi.advanceTimersByTime(1);
    expect(writes).toEqual([[writtenAt, typed]]);
    expect(events).toEqual([`block ${typed.slice(0, -1)}`, `write ${typed}`]);
    expect(lines).toEqual([`[agent-launch] ${PANE} writing after ${writtenAt}ms (bytes ${bytes})`]);
    expect(storage.getItem(oneShotKey(PANE))).toBe("1");

    const waits = (writtenAt - 500) / 250;
    expect(storage.logEntries()).toEqual([
      { phase: "armed", at: START },
      ...Array.from({ length: waits }, (_, i) => ({
        phase: "waiting",
        waited: 500 + i * 250,
        bytes: 0,
        at: START + 500 + i * 250,
      })),
      { phase: "wrote", waited: writtenAt, bytes, cmd: typed.slice(0, -1), at: START + writtenAt },
    ]);
  });

  it("holds the command until the pane has set its shell up, output or not", () => {
    let ready = false;
    const { launcher, writes } = mount(claude, { ready: () => ready });
    launcher.onOutput(100);
    vi.advanceTimersByTime(2000);
    expect(writes).toEqual([]);
    ready = true;
    vi.advanceTimersByTime(250);
    expect(writes).toEqual([[2250, typed]]);
  });

  it("types the first prompt 2500 ms and Enter 3100 ms after the command", () => {
    const { launcher, writes } = mount({ ...claude, initialPrompt: "line 1\nline 2 ✓" });
    launcher.onOutput(10);
    vi.advanceTimersByTime(500 + 2499);
    expect(writes).toEqual([[500, typed]]);
    vi.advanceTimersByTime(1);
    vi.advanceTimersByTime(599);
    expect(writes).toEqual([[500, typed], [3000, "line 1\nline 2 ✓"]]);
    vi.advanceTimersByTime(1);
    expect(writes).toEqual([[500, typed], [3000, "line 1\nline 2 ✓"], [3600, "\r"]]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("logs only the first 60 characters of a long command", () => {
    const long = `claude ${"x".repeat(100)}`;
    const { launcher, storage } = mount({ name: "c", cliCommand: long });
    launcher.onOutput(1);
    vi.advanceTimersByTime(500);
    expect(storage.logEntries().at(-1)?.cmd).toBe(long.slice(0, 60));
  });

  it("types the preamble as the first prompt under cmd.exe", () => {
    const { launcher, writes } = mount(claude, { shell: "cmd.exe" });
    launcher.onOutput(1);
    vi.advanceTimersByTime(3100 + 500);
    expect(writes.map(([, data]) => data)).toEqual([
      "claude\r",
      "[System instructions]\nBe brief\n\nFix the build",
      "\r",
    ]);
  });
});

describe("the one-shot ledger", () => {
  it.each<[string, boolean | undefined, boolean]>([
    ["one-shot", true, false],
    ["not one-shot", false, true],
    ["one-shot unset", undefined, true],
  ])("a %s pane mounted again with the same id types again: %s", (_, oneShot, again) => {
    const config = { name: "Codex", cliCommand: "codex", oneShot };
    const first = mount(config);
    first.launcher.onOutput(5);
    vi.advanceTimersByTime(500);
    first.launcher.dispose();
    expect(first.writes).toEqual([[500, "codex\r"]]);
    expect(first.storage.getItem(oneShotKey(PANE))).toBe(oneShot === true ? "1" : null);

    // A page reload: the same pane id and the same session storage, a fresh launcher.
    const second = mount(config, { storage: first.storage });
    second.launcher.onOutput(5);
    expect(second.launcher.armed).toBe(again);
    vi.advanceTimersByTime(20000);
    expect(second.writes.map(([, data]) => data)).toEqual(again ? ["codex\r"] : []);
    if (!again) expect(second.storage.logEntries().at(-1)?.phase).toBe("wrote");
  });

  it("skips when the ledger fills while the launch waits", () => {
    const { writes, storage } = mount(claude);
    vi.advanceTimersByTime(500);
    storage.setItem(oneShotKey(PANE), "1");
    vi.advanceTimersByTime(20000);
    expect(writes).toEqual([]);
    expect(storage.logEntries().at(-1)).toEqual({ phase: "skipped", waited: 750, at: START + 750 });
    expect(vi.getTimerCount()).toBe(0);
  });
});

it.each<[string, AgentConfig | undefined]>([
  ["no agent", undefined],
  ["a blank command", { name: "x", cliCommand: "  ", systemPrompt: "s", initialPrompt: "p" }],
])("a pane with %s stays a plain shell", (_, config) => {
  const { launcher, writes, storage } = mount(config);
  launcher.onOutput(5);
  vi.advanceTimersByTime(20000);
  expect(launcher.armed).toBe(false);
  expect(writes).toEqual([]);
  expect(storage.history).toEqual([]);
});

describe("dispose", () => {
  it.each<[string, number, string[]]>([
    ["before the first check", 499, []],
    ["after the command", 500 + 2499, [typed]],
    ["between the prompt and Enter", 500 + 3099, [typed, "Fix the build"]],
  ])("%s writes nothing more", (_, at, written) => {
    const { launcher, writes } = mount(claude);
    launcher.onOutput(3);
    vi.advanceTimersByTime(at);
    launcher.dispose();
    launcher.dispose();
    launcher.onOutput(3);
    vi.advanceTimersByTime(60000);
    expect(writes.map(([, data]) => data)).toEqual(written);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("from inside a write leaves nothing pending", () => {
    const written: string[] = [];
    const self: { launcher?: AgentLauncher } = {};
    const { launcher } = mount(claude, {
      write: (data) => {
        written.push(data);
        self.launcher?.dispose();
      },
    });
    self.launcher = launcher;
    launcher.onOutput(1);
    vi.advanceTimersByTime(500);
    expect(written).toEqual([typed]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("cancels through the injected timer functions", () => {
    const pending = new Map<number, () => void>();
    let next = 0;
    const { launcher, writes } = mount(claude, {
      setTimeout: (fn) => {
        pending.set(++next, fn);
        return next;
      },
      clearTimeout: (handle) => pending.delete(handle as number),
    });
    expect(pending.size).toBe(1);
    launcher.dispose();
    expect(pending.size).toBe(0);
    expect(writes).toEqual([]);
  });
});

describe("failures", () => {
  it.each<[string, () => never | Promise<never>]>([
    ["throws", () => { throw new Error("session closed"); }],
    ["rejects", () => Promise.reject(new Error("session closed"))],
  ])("a write that %s is logged and the sequence goes on", async (_, write) => {
    const { launcher, lines } = mount(claude, { write });
    launcher.onOutput(1);
    await vi.advanceTimersByTimeAsync(3600);
    expect(lines.filter((l) => l.includes("write failed"))).toEqual(
      Array(3).fill(`[agent-launch] ${PANE} write failed: session closed`),
    );
  });

  it("a storage that refuses writes still types the command once", () => {
    const storage: LaunchStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota exceeded");
      },
    };
    const { launcher, writes, lines } = mount(claude, { storage });
    launcher.onOutput(1);
    vi.advanceTimersByTime(500);
    expect(writes).toEqual([[500, typed]]);
    expect(lines).toContain(
      `[agent-launch] ${PANE} could not save ${oneShotKey(PANE)}: quota exceeded`,
    );
  });
});
