import { describe, expect, it, vi } from "vitest";
import source from "./bridgeScript.js?raw";

interface Message {
  t: string;
  c: string;
  a: string;
  b: string[];
}
type Bridge = {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  ready(): Promise<unknown>;
  __dispatch(event: string, payload: unknown): void;
};
type FakeWindow = Record<string, unknown> & { __TARSEL_IPC__?: Bridge };

const install = (0, eval)(source) as (window: FakeWindow, handler: string, token: string) => void;

/** A top-level window whose handler "tarsel" answers each message with `answer`. */
function page(answer: (m: Message) => Promise<unknown>, extra: Partial<FakeWindow> = {}) {
  const sent: Message[] = [];
  const window: FakeWindow = {
    btoa: globalThis.btoa,
    atob: globalThis.atob,
    webkit: {
      messageHandlers: {
        tarsel: {
          postMessage(m: Message) {
            sent.push(m);
            return answer(m);
          },
        },
      },
    },
    ...extra,
  };
  window.top = extra.top ?? window;
  install(window, "tarsel", "secret-1");
  return { window, sent, bridge: window.__TARSEL_IPC__ };
}

describe("bridge script", () => {
  it("is installed only in a top frame that has the handler, once, and cannot be replaced", () => {
    const framed = page(async () => "null", { top: {} });
    expect(framed.bridge).toBeUndefined();
    const noHandler: FakeWindow = { webkit: { messageHandlers: {} } };
    noHandler.top = noHandler;
    install(noHandler, "tarsel", "secret-1");
    expect(noHandler.__TARSEL_IPC__).toBeUndefined();

    const { window, bridge } = page(async () => "null");
    expect(bridge).toBeDefined();
    install(window, "tarsel", "other");
    expect(window.__TARSEL_IPC__).toBe(bridge);
    expect(() => {
      window.__TARSEL_IPC__ = {} as Bridge;
    }).toThrow(TypeError);
    expect(Object.isFrozen(bridge)).toBe(true);
  });

  it("sends the token, the command and JSON arguments with byte values split out as base64", async () => {
    const { sent, bridge, window } = page(async () => "7");
    // Page code swapping the channel later does not redirect the bridge.
    (window.webkit as { messageHandlers: Record<string, unknown> }).messageHandlers.tarsel = {
      postMessage: () => Promise.reject("hijacked"),
    };
    await expect(bridge!.invoke("run_git", { cwd: "/r", data: new Uint8Array([104, 105]), raw: new Uint8Array([0]).buffer }))
      .resolves.toBe(7);
    await bridge!.invoke("page_ready");
    expect(sent).toEqual([
      { t: "secret-1", c: "run_git", a: JSON.stringify({ cwd: "/r", data: { $bytes: 0 }, raw: { $bytes: 1 } }), b: ["aGk=", "AA=="] },
      { t: "secret-1", c: "page_ready", a: "{}", b: [] },
    ]);
  });

  it("decodes byte replies to the same bytes and other replies as JSON", async () => {
    // Echoes the first byte buffer back as a byte reply; anything else as JSON text.
    const { bridge } = page(async (m) => (m.b.length > 0 ? "\u0001" + m.b[0] : m.a));
    const every = Uint8Array.from({ length: 256 }, (_, i) => i);
    const large = Uint8Array.from({ length: 100_003 }, (_, i) => (i * 31) & 255);
    for (const bytes of [new Uint8Array(0), every, large]) {
      const reply = await bridge!.invoke("echo", { data: bytes });
      expect(reply).toBeInstanceOf(Uint8Array);
      const got = reply as Uint8Array;
      expect(got.length).toBe(bytes.length);
      expect(got.every((b, i) => b === bytes[i])).toBe(true);
    }
    await expect(bridge!.invoke("json", { list: [1, "ü", null] })).resolves.toEqual({ list: [1, "ü", null] });
  });

  it("rejects with a plain string whatever the failure", async () => {
    const cases: [string, () => Promise<unknown>, string][] = [
      ["a string", () => Promise.reject("Pty already killed"), "Pty already killed"],
      ["an Error", () => Promise.reject(new Error("gone")), "gone"],
      ["anything else", () => Promise.reject(42), "42"],
    ];
    for (const [what, answer, text] of cases) {
      const { bridge } = page(answer);
      await expect(bridge!.invoke("c"), what).rejects.toBe(text);
    }
    const { bridge, sent } = page(async () => "null");
    await expect(bridge!.invoke("c", { n: 10n })).rejects.toMatch(/^invalid args for command `c`: /);
    expect(sent).toEqual([]);
  });

  it("delivers events to every listener until it is removed, and unlistens once it has an id", async () => {
    let nextId = 1;
    const { bridge, sent } = page(async (m) => (m.c === "plugin:event|listen" ? String(nextId++) : "null"));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const got: unknown[] = [];
    bridge!.listen("e", () => {
      throw new Error("broken listener");
    });
    const stop = bridge!.listen("e", (p) => got.push(p));
    // Removed before its listen call was answered: unlistened as soon as the id arrives.
    bridge!.listen("e", (p) => got.push(["early", p]))();
    bridge!.__dispatch("e", { n: 1 });
    bridge!.__dispatch("other", 0);
    await vi.waitFor(() => expect(sent.filter((m) => m.c === "plugin:event|unlisten")).toHaveLength(1));
    stop();
    stop();
    bridge!.__dispatch("e", { n: 2 });
    await vi.waitFor(() => expect(sent.filter((m) => m.c === "plugin:event|unlisten")).toHaveLength(2));

    expect(got).toEqual([{ n: 1 }]);
    expect(error).toHaveBeenCalledTimes(2);
    expect(sent.filter((m) => m.c === "plugin:event|unlisten").map((m) => JSON.parse(m.a))).toEqual([
      { event: "e", eventId: 3 },
      { event: "e", eventId: 2 },
    ]);
  });
});
