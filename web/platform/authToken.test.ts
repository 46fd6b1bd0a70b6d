// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  getAuthToken,
  isConnected,
  LEGACY_TOKEN_KEY,
  loadAuthToken,
  onAuthTokenChange,
  resetAuthTokenForTests,
  setAuthToken,
  settledWrites,
} from "./authToken";
import { installFakeNative, type FakeNative } from "./fakeNative";

let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  localStorage.clear();
  resetAuthTokenForTests();
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** Every place outside the credential store that could still hold `token`. */
function copiesOutside(native: FakeNative, token: string): string[] {
  const places: string[] = [];
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i) ?? "";
    if (localStorage.getItem(key)?.includes(token)) places.push(`local storage ${key}`);
  }
  if (native.disk?.includes(token)) places.push("auth file");
  if (JSON.stringify(native.members).includes(token)) places.push("auth store");
  return places;
}

describe("loading the token", () => {
  it.each([
    ["the credential store", { credential: "tok-cred-1234" }, null, "tok-cred-1234"],
    ["the auth file of an earlier version", { disk: '{"token":"tok-file-1234"}' }, null, "tok-file-1234"],
    ["local storage of an earlier version", {}, "tok-local-1234", "tok-local-1234"],
    ["the auth file, ahead of local storage", { disk: '{"token":"tok-file-1234"}' }, "tok-local-1234", "tok-file-1234"],
    ["nowhere", {}, null, null],
  ])("finds a token in %s and leaves it in the credential store alone", async (_, setup, local, expected) => {
    const native = installFakeNative(setup);
    if (local) localStorage.setItem(LEGACY_TOKEN_KEY, local);
    const heard: (string | null)[] = [];
    const stop = onAuthTokenChange((t) => heard.push(t));

    await loadAuthToken();
    stop();

    expect(getAuthToken()).toBe(expected);
    expect(isConnected()).toBe(expected !== null);
    expect(heard).toEqual(expected === null ? [] : [expected]);
    expect(native.credential).toBe(expected ?? undefined);
    expect(localStorage.getItem(LEGACY_TOKEN_KEY)).toBeNull();
    if (expected) expect(copiesOutside(native, expected)).toEqual([]);
    expect(errors).not.toHaveBeenCalled();
  });

  it("reads an auth file that was written after the store opened", async () => {
    const native = installFakeNative({ disk: '{"token":"tok-late-1234"}', opensEmpty: true });
    await loadAuthToken();
    expect(getAuthToken()).toBe("tok-late-1234");
    expect(native.credential).toBe("tok-late-1234");
    expect(copiesOutside(native, "tok-late-1234")).toEqual([]);
  });

  it.each([
    ["{}", "{}", false],
    ["blank", "  \n", false],
    ["unreadable", '{"token":', true],
  ])("treats an auth file that is %s as holding no token", async (_, disk, logged) => {
    const native = installFakeNative({ disk, opensEmpty: true });
    if (logged) native.failing.add("plugin:store|reload");
    await loadAuthToken();
    expect(getAuthToken()).toBeNull();
    expect(errors).toHaveBeenCalledTimes(logged ? 1 : 0);
    if (logged) expect(String(errors.mock.calls[0]?.[0])).toContain("[auth] tarsel-auth.json is non-empty but unreadable");
  });

  it("falls back to local storage for this session when the stores cannot be opened, moving nothing", async () => {
    const native = installFakeNative();
    native.failing.add("credential_read");
    localStorage.setItem(LEGACY_TOKEN_KEY, "tok-local-1234");
    await loadAuthToken();
    expect(getAuthToken()).toBe("tok-local-1234");
    expect(localStorage.getItem(LEGACY_TOKEN_KEY)).toBe("tok-local-1234");
    expect(native.credential).toBeUndefined();
  });

  it("loads once per page life", async () => {
    const native = installFakeNative({ credential: "tok-cred-1234" });
    expect(loadAuthToken()).toBe(loadAuthToken());
    await loadAuthToken();
    const reads = native.bridge.invoke.mock.calls.filter(([cmd]) => cmd === "credential_read");
    expect(reads).toHaveLength(1);
  });

  it.each([
    ["a sign-in", "tok-new-1234"],
    ["a sign-out", null],
  ])("lets %s made while loading win over the loaded value", async (_, next) => {
    const native = installFakeNative({ credential: "tok-old-1234" });
    const loading = loadAuthToken();
    setAuthToken(next);
    await loading;
    await settledWrites();
    expect(getAuthToken()).toBe(next);
    expect(native.credential).toBe(next ?? undefined);
  });
});

describe("setting the token", () => {
  it("tells listeners before the write and stores the last value of several", async () => {
    const native = installFakeNative();
    await loadAuthToken();
    const seen: [string | null, string | undefined][] = [];
    const stop = onAuthTokenChange((t) => seen.push([t, native.credential]));

    setAuthToken("tok-a-12345");
    setAuthToken(null);
    setAuthToken("tok-b-12345");
    stop();
    setAuthToken("tok-c-12345");

    expect(seen).toEqual([
      ["tok-a-12345", undefined],
      [null, undefined],
      ["tok-b-12345", undefined],
    ]);
    await settledWrites();
    expect(native.credential).toBe("tok-c-12345");
    expect(copiesOutside(native, "tok-c-12345")).toEqual([]);
  });

  it("keeps the token for this session when the credential store refuses it", async () => {
    const native = installFakeNative();
    native.failing.add("credential_write");
    setAuthToken("tok-a-12345");
    await settledWrites();
    expect(getAuthToken()).toBe("tok-a-12345");
    native.failing.clear();
    setAuthToken("tok-b-12345");
    await settledWrites();
    expect(native.credential).toBe("tok-b-12345");
  });
});
