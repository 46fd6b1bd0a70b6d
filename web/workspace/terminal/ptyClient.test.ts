import { describe, expect, it, vi } from "vitest";

import { asChunk, PtyClient, type PtyChunk } from "./ptyClient";
import { bytes, installFakePty, quietConsole, settle } from "./testPty";

function client(extra: ConstructorParameters<typeof PtyClient>[2] = {}) {
  const log = vi.fn<(message: string) => void>();
  const pty = new PtyClient("/bin/zsh", ["-l"], { cols: 100, rows: 26, ...extra }, log);
  const chunks: PtyChunk[] = [];
  const exits: unknown[] = [];
  let loopEnds = 0;
  pty.onData((chunk) => chunks.push(chunk));
  pty.onExit((exit) => exits.push(exit));
  pty.onReadLoopEnd(() => (loopEnds += 1));
  return { pty, log, chunks, exits, loopEnds: () => loopEnds };
}

describe("spawn", () => {
  it("sends the options once, with the defaults for what is not given", async () => {
    const fake = installFakePty({ spawn: 7 });
    client({ cwd: "/home/u/p", env: { TERM: "xterm-256color" } });
    await settle();
    expect(fake.bridge.invoke.mock.calls[0]).toEqual([
      "plugin:pty|spawn",
      {
        file: "/bin/zsh",
        args: ["-l"],
        termName: "Terminal",
        cols: 100,
        rows: 26,
        cwd: "/home/u/p",
        env: { TERM: "xterm-256color" },
        encoding: null,
        handleFlowControl: null,
        flowControlPause: null,
        flowControlResume: null,
      },
    ]);
    expect(fake.calls().filter((c) => c === "spawn")).toHaveLength(1);
  });

  it.each<[string, () => PtyClient]>([
    ["an empty program", () => new PtyClient(" ", [])],
    ["arguments that are not text", () => new PtyClient("/bin/sh", [1] as unknown as string[])],
  ])("throws at once for %s", (_, make) => {
    installFakePty();
    expect(make).toThrow(Error);
  });

  it("drops queued writes when the spawn fails, and reports it through `spawned`", async () => {
    const fake = installFakePty();
    const { pty } = client();
    void pty.write("ls\r");
    await fake.fail("spawn", "failed to spawn /bin/zsh: No such file or directory");
    await expect(pty.spawned).rejects.toThrow("No such file or directory");
    expect(fake.calls()).toEqual(["spawn"]);
  });
});

describe("writes and resizes", () => {
  it("wait for the spawn, then go out, each write after the one before", async () => {
    const fake = installFakePty({ resize: null });
    const { pty } = client();
    void pty.write("a");
    pty.resize(80, 24);
    void pty.write("b");
    await settle();
    expect(fake.calls()).toEqual(["spawn"]);

    await fake.answer("spawn", 0);
    expect(fake.calls().sort()).toEqual(["exitstatus", "read", "resize 80x24", "spawn", "write a"]);
    await fake.answer("write", null);
    await fake.answer("write", null);
    void pty.write(bytes("c"));
    await settle();
    expect(fake.calls().slice(5)).toEqual(["write b", "write 99"]);
  });

  it("collapse resizes asked for while one is on its way to the latest", async () => {
    const fake = installFakePty({ spawn: 0 });
    const { pty } = client();
    pty.resize(50, 10);
    await settle();
    pty.resize(60, 20);
    pty.resize(70.4, 0);
    await fake.answer("resize", null);
    await fake.answer("resize", null);
    expect(fake.calls().filter((c) => c.startsWith("resize"))).toEqual([
      "resize 50x10",
      "resize 70x1",
    ]);
  });

  it.each<[string, string, string]>([
    ["write", "Pty already killed", "[TERM] Writing error: Pty already killed"],
    ["resize", "Pty already killed", "[TERM] Resize error: Pty already killed"],
  ])("log a failed %s", async (cmd, reason, line) => {
    const fake = installFakePty({ spawn: 0 });
    const { pty, log } = client();
    if (cmd === "write") void pty.write("x");
    else pty.resize(80, 24);
    await settle();
    await fake.fail(cmd, reason);
    expect(log).toHaveBeenCalledWith(line);
  });
});

describe("read loop", () => {
  it("keeps exactly one read outstanding and hands each chunk on as it came", async () => {
    const fake = installFakePty({ spawn: 0 });
    const { chunks } = client();
    await settle();
    const first = bytes("hello ");
    for (const reply of [first, "text", [0xe2, 0x82, 0xac]]) {
      expect(fake.waiting("read")).toHaveLength(1);
      await fake.answer("read", reply);
    }
    expect(fake.waiting("read")).toHaveLength(1);
    expect(chunks[0]).toBe(first);
    expect(chunks.slice(1)).toEqual(["text", new Uint8Array([0xe2, 0x82, 0xac])]);
  });

  it.each<[string, (fake: ReturnType<typeof installFakePty>) => Promise<void>, string[]]>([
    ["end of output", (f) => f.answer("read", new Uint8Array(0)), []],
    ["an EOF error", (f) => f.fail("read", "read: EOF"), []],
    [
      "another error",
      (f) => f.fail("read", "Input/output error"),
      ["[TERM] Reading error: Input/output error"],
    ],
    [
      "a reply of an unknown form",
      (f) => f.answer("read", { bytes: 1 }),
      ["[TERM] Reading error: the terminal sent output in a form this page cannot read."],
    ],
  ])("ends at %s", async (_, end, logged) => {
    const fake = installFakePty({ spawn: 0 });
    const { log, loopEnds, chunks } = client();
    await settle();
    await end(fake);
    expect(fake.waiting("read")).toHaveLength(0);
    expect(log.mock.calls.map(([line]) => line)).toEqual(logged);
    expect([loopEnds(), chunks.length]).toEqual([1, 0]);
  });

  it("ends silently when killed during a read, dropping what that read returns", async () => {
    const fake = installFakePty({ spawn: 0, kill: null });
    const { pty, log, chunks, loopEnds } = client();
    await settle();
    await pty.kill();
    await fake.answer("read", bytes("late"));
    expect([chunks.length, loopEnds(), fake.waiting("read").length]).toEqual([0, 1, 0]);

    const second = client();
    await settle();
    await second.pty.kill();
    await fake.fail("read", "Unavaliable pid");
    expect(log).not.toHaveBeenCalled();
    expect(second.log).not.toHaveBeenCalled();
  });

  it("holds the next read while paused", async () => {
    const fake = installFakePty({ spawn: 0 });
    const { pty } = client();
    await settle();
    pty.pauseReading();
    await fake.answer("read", "a");
    expect(fake.waiting("read")).toHaveLength(0);
    pty.resumeReading();
    await settle();
    expect(fake.waiting("read")).toHaveLength(1);
  });

  it("asks each read for at most the cap set before it", async () => {
    const fake = installFakePty({ spawn: 3 });
    const { pty } = client();
    await settle();
    pty.setReadCap(65536);
    await fake.answer("read", "a");
    pty.setReadCap(null);
    await fake.answer("read", "b");
    const reads = fake.bridge.invoke.mock.calls.filter(([cmd]) => cmd === "plugin:pty|read").map(([, args]) => args);
    expect(reads).toEqual([{ pid: 3 }, { pid: 3, cap: 65536 }, { pid: 3 }]);
  });

  it("keeps reading when a listener throws, and stops calling an unsubscribed one", async () => {
    const fake = installFakePty({ spawn: 0 });
    const { pty, log, chunks } = client();
    pty.onData(() => {
      throw new Error("display gone");
    });
    const late = vi.fn();
    pty.onData(late)();
    await settle();
    await fake.answer("read", "x");
    expect([chunks, fake.waiting("read").length]).toEqual([["x"], 1]);
    expect(log).toHaveBeenCalledWith("[TERM] terminal listener failed: display gone");
    expect(late).not.toHaveBeenCalled();
  });
});

describe("exit and kill", () => {
  it("asks for the exit status once and reports it once", async () => {
    const fake = installFakePty({ spawn: 0 });
    const { pty, exits } = client();
    await settle();
    await fake.answer("exitstatus", 3);
    await fake.answer("read", new Uint8Array(0));
    expect([pty.exited, exits]).toEqual([true, [{ exitCode: 3 }]]);
    expect(fake.calls().filter((c) => c === "exitstatus")).toHaveLength(1);
  });

  it("sends kill only after the spawn, and never reads for a client killed before it", async () => {
    const fake = installFakePty({ kill: null });
    const { pty, loopEnds } = client();
    const killed = pty.kill();
    expect(pty.kill()).toBe(killed);
    await settle();
    expect(fake.calls()).toEqual(["spawn"]);
    await fake.answer("spawn", 4);
    await killed;
    expect(fake.calls()).toEqual(["spawn", "kill"]);
    expect(fake.bridge.invoke.mock.calls[1]).toEqual(["plugin:pty|kill", { pid: 4 }]);
    void pty.write("ignored");
    await settle();
    expect([fake.calls().length, loopEnds()]).toEqual([2, 0]);
  });

  it("lets the caller see a refused kill", async () => {
    quietConsole();
    installFakePty({ spawn: 0, kill: Promise.reject("Unavaliable pid") });
    const { pty } = client();
    await expect(pty.kill()).rejects.toThrow("Unavaliable pid");
  });
});

describe("asChunk", () => {
  it.each<[string, unknown, PtyChunk | null]>([
    ["text", "abc", "abc"],
    ["bytes", new Uint8Array([1, 2]), new Uint8Array([1, 2])],
    ["a buffer", new Uint8Array([3]).buffer, new Uint8Array([3])],
    ["another view", new Uint16Array([0x0201]).subarray(0, 1), new Uint8Array([1, 2])],
    ["an array of numbers", [104, 105], new Uint8Array([104, 105])],
    ["numbers out of range", [300], null],
    ["null", null, null],
    ["an object", { data: [1] }, null],
  ])("%s", (_, reply, chunk) => {
    expect(asChunk(reply)).toEqual(chunk);
  });
});
