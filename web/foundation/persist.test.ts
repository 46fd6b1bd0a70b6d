// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  loadPersisted,
  onPersistWarning,
  resetLocalData,
  resetPersistWarningsForTests,
  savePersisted,
  storageKey,
} from "./persist";

const KEY = storageKey("thing");
const isObject = (v: unknown) => (typeof v === "object" && v !== null && !Array.isArray(v) ? v : null);

function failingStorage(): Storage {
  const fail = () => {
    throw new DOMException("denied", "QuotaExceededError");
  };
  return { length: 0, key: fail, getItem: fail, setItem: fail, removeItem: fail, clear: fail };
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  resetPersistWarningsForTests();
});
afterEach(() => resetPersistWarningsForTests());

describe("loadPersisted", () => {
  it.each([
    ["missing key", null, false],
    ["corrupt JSON", "{not json", true],
    ["rejected by the validator", "[1,2]", true],
    ["validator returns undefined", '"text"', true],
  ])("%s gives the fallback", (_name, raw, backedUp) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    if (raw !== null) localStorage.setItem(KEY, raw);
    const validate = (v: unknown) => (typeof v === "string" ? undefined : isObject(v));
    expect(loadPersisted(KEY, validate, { fallback: true })).toEqual({ fallback: true });
    expect(localStorage.getItem(`${KEY}.corrupt`)).toBe(backedUp ? raw : null);
    // The damaged value stays until the domain saves over it.
    expect(localStorage.getItem(KEY)).toBe(raw);
    expect(warn).toHaveBeenCalledTimes(backedUp ? 1 : 0);
    if (backedUp) {
      expect(warn).toHaveBeenCalledWith(
        `[persist] Corrupt local data for "${KEY}" was reset (backed up to ${KEY}.corrupt).`,
      );
    }
  });

  it("returns what the validator returns, so it can normalise", () => {
    localStorage.setItem(KEY, '{"n": 3}');
    expect(loadPersisted(KEY, (v) => ({ n: (v as { n: number }).n * 2 }), { n: 0 })).toEqual({
      n: 6,
    });
  });

  it("treats a throwing validator as a rejection and unreadable storage as empty", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem(KEY, "{}");
    const boom = () => {
      throw new Error("bad");
    };
    expect(loadPersisted(KEY, boom, 1)).toBe(1);
    expect(localStorage.getItem(`${KEY}.corrupt`)).toBe("{}");

    resetPersistWarningsForTests();
    warn.mockClear();
    vi.stubGlobal("localStorage", failingStorage());
    expect(loadPersisted(KEY, isObject, { x: 1 })).toEqual({ x: 1 });
    expect(warn).not.toHaveBeenCalled();
  });
});

describe("savePersisted and the warning channel", () => {
  it("writes JSON, skips undefined, and warns once for unserialisable values", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    savePersisted(KEY, { a: [1, "x"] });
    expect(localStorage.getItem(KEY)).toBe('{"a":[1,"x"]}');
    savePersisted(KEY, undefined);
    expect(localStorage.getItem(KEY)).toBe('{"a":[1,"x"]}');

    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    savePersisted(KEY, cyclic);
    savePersisted(KEY, { big: 10n });
    expect(warn.mock.calls).toEqual([["[persist] Could not serialize local data to save it."]]);
    expect(localStorage.getItem(KEY)).toBe('{"a":[1,"x"]}');
  });

  it("reports two write failures in a row as one console line and one banner message", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.stubGlobal("localStorage", failingStorage());
    const banner = vi.fn();
    onPersistWarning(banner);
    savePersisted(KEY, 1);
    savePersisted(KEY, 2);
    const text = "Local storage is full or unavailable — recent changes may not persist.";
    expect(warn.mock.calls).toEqual([[`[persist] ${text}`]]);
    expect(banner.mock.calls).toEqual([[text]]);
  });

  it("holds a warning raised before the banner exists, and survives a throwing listener", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem(KEY, "[");
    loadPersisted(KEY, isObject, null);
    const late = vi.fn(() => {
      throw new Error("banner broke");
    });
    expect(() => onPersistWarning(late)).not.toThrow();
    expect(late).toHaveBeenCalledWith(
      `Corrupt local data for "${KEY}" was reset (backed up to ${KEY}.corrupt).`,
    );
    // Handed over once only, and a newer listener replaces the older one.
    const newer = vi.fn();
    onPersistWarning(newer);
    expect(newer).not.toHaveBeenCalled();
  });
});

describe("resetLocalData", () => {
  it("removes our keys and backups, keeps the voice state and session storage, then reloads", () => {
    localStorage.setItem("tarsel.settings", "{}");
    localStorage.setItem("tarsel.settings.corrupt", "[");
    localStorage.setItem("tarsel.railWidth", "300");
    localStorage.setItem("tarselvoice.state", "{}");
    localStorage.setItem("other", "1");
    sessionStorage.setItem("tarsel.oneshot.pane-1", "1");
    const reload = vi.fn();
    resetLocalData(reload);
    expect(Object.keys(localStorage).sort()).toEqual(["other", "tarselvoice.state"]);
    expect(sessionStorage.getItem("tarsel.oneshot.pane-1")).toBe("1");
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
