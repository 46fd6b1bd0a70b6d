// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";

import { LiveSessions } from "./liveSessions";

describe("live sessions", () => {
  it.each(["pagehide", "beforeunload"])("kills every registered session on %s", (event) => {
    const kept = { kill: vi.fn() };
    const refusing = { kill: vi.fn(() => Promise.reject(new Error("Unavaliable pid"))) };
    const throwing = {
      kill: vi.fn(() => {
        throw new Error("boom");
      }),
    };
    const gone = { kill: vi.fn() };
    const sessions = new LiveSessions();
    sessions.add(refusing);
    sessions.add(throwing);
    sessions.add(kept);
    sessions.add(gone)();

    window.dispatchEvent(new Event(event));
    window.dispatchEvent(new Event(event));

    expect([kept, refusing, throwing].map((s) => s.kill.mock.calls.length)).toEqual([1, 1, 1]);
    expect(gone.kill).not.toHaveBeenCalled();
    expect(sessions.count).toBe(0);
  });
});
