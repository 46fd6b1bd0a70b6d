// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { signalReady } from "../foundation/ipc";
import { getAuthToken, loadAuthToken, resetAuthTokenForTests } from "./authToken";
import { installFakeNative, type FakeNative } from "./fakeNative";
import { setPlatformOriginForTests } from "./origin";
import {
  acceptAuthLink,
  listenForAuthLinks,
  LOGIN_STATE_KEY,
  PENDING_MEMBER,
  startSignIn,
} from "./signIn";

const ORIGIN = "https://platform.example.test";
const STATE = "0123456789abcdef0123456789abcdef";
const NO_PENDING = "[auth] deep-link token with no pending login — ignoring";
const MISMATCH = "[auth] deep-link state mismatch — ignoring token";
const link = (token: string, state = STATE) => `tarselspace://auth?token=${token}&state=${state}`;

let native: FakeNative;
let warnings: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  sessionStorage.clear();
  resetAuthTokenForTests();
  native = installFakeNative();
  setPlatformOriginForTests(ORIGIN);
  await loadAuthToken();
  warnings = vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const warned = () => warnings.mock.calls.map((call: unknown[]) => call[0]);

/** A sign-in started in an earlier run of the application, `ageMs` ago. */
function pendingInFile(ageMs: number, state = STATE): void {
  const pending = { state, exp: Date.now() - ageMs + 600_000 };
  native.disk = JSON.stringify({ [PENDING_MEMBER]: pending });
  native.members = { [PENDING_MEMBER]: pending };
}

describe("starting a sign-in", () => {
  it("keeps a fresh state in both places and opens the login page with it", async () => {
    await startSignIn();
    const state = sessionStorage.getItem(LOGIN_STATE_KEY) ?? "";
    expect(state).toMatch(/^[0-9a-f]{32}$/);
    const pending = native.members[PENDING_MEMBER] as { state: string; exp: number };
    expect(pending.state).toBe(state);
    expect(pending.exp - Date.now()).toBeGreaterThan(599_000);
    expect(native.opened).toEqual([
      `${ORIGIN}/login?redirect=tarselspace%3A%2F%2Fauth&state=${state}`,
    ]);

    await startSignIn();
    expect(sessionStorage.getItem(LOGIN_STATE_KEY)).not.toBe(state);
  });

  it("opens the login page in a window of its own when the browser cannot be reached", async () => {
    native.failing.add("plugin:shell|open");
    await startSignIn();
    const popOut = native.bridge.invoke.mock.calls.find(([cmd]) => cmd === "plugin:webview|create_webview_window");
    expect(popOut?.[1]).toMatchObject({ options: { url: expect.stringContaining(`${ORIGIN}/login?`) } });
  });
});

describe("accepting a sign-in link", () => {
  it("signs in when the state matches the one of this session, and only once", async () => {
    sessionStorage.setItem(LOGIN_STATE_KEY, STATE);
    native.members[PENDING_MEMBER] = { state: STATE, exp: Date.now() + 1000 };
    await acceptAuthLink(link("tok%2Bsecret"));
    expect(getAuthToken()).toBe("tok+secret");
    expect(sessionStorage.getItem(LOGIN_STATE_KEY)).toBeNull();
    await vi.waitFor(() => expect(native.members).not.toHaveProperty(PENDING_MEMBER));

    await acceptAuthLink(link("tok-replayed"));
    expect(getAuthToken()).toBe("tok+secret");
    expect(warned()).toEqual([NO_PENDING]);
  });

  it.each([
    ["another scheme", `https://evil.test/auth?token=t1&state=${STATE}`],
    ["no token", `tarselspace://auth?state=${STATE}`],
    ["an empty token", `tarselspace://auth?token=&state=${STATE}`],
  ])("ignores a link with %s without a word", async (_, url) => {
    sessionStorage.setItem(LOGIN_STATE_KEY, STATE);
    await acceptAuthLink(url);
    expect(getAuthToken()).toBeNull();
    expect(sessionStorage.getItem(LOGIN_STATE_KEY)).toBe(STATE);
    expect(warnings).not.toHaveBeenCalled();
  });

  it.each([
    ["no sign-in is pending", () => {}, link("tok-1"), NO_PENDING],
    ["the session's state differs", () => sessionStorage.setItem(LOGIN_STATE_KEY, STATE), link("tok-1", "f".repeat(32)), MISMATCH],
    ["the state only starts like the pending one", () => sessionStorage.setItem(LOGIN_STATE_KEY, STATE), link("tok-1", `${STATE}0`), MISMATCH],
    ["the link has no state", () => sessionStorage.setItem(LOGIN_STATE_KEY, STATE), "tarselspace://auth?token=tok-1", MISMATCH],
    ["the earlier run's sign-in is older than 10 minutes", () => pendingInFile(600_001), link("tok-1"), NO_PENDING],
  ])("refuses the token when %s", async (_, arrange, url, warning) => {
    arrange();
    await acceptAuthLink(url);
    expect(getAuthToken()).toBeNull();
    expect(warned()).toEqual([warning]);
  });

  it("signs in on a cold start within 10 minutes, using the auth file's state once", async () => {
    pendingInFile(590_000);
    await acceptAuthLink(link("tok-cold"));
    expect(getAuthToken()).toBe("tok-cold");
    expect(JSON.parse(native.disk ?? "{}")).not.toHaveProperty(PENDING_MEMBER);
  });

  it("consumes the auth file's state even when the link's state is wrong", async () => {
    pendingInFile(1000);
    await acceptAuthLink(link("tok-1", "f".repeat(32)));
    await acceptAuthLink(link("tok-2"));
    expect(getAuthToken()).toBeNull();
    expect(warned()).toEqual([MISMATCH, NO_PENDING]);
  });
});

describe("listening for sign-in links", () => {
  it("accepts the launch link and links opened later", async () => {
    sessionStorage.setItem(LOGIN_STATE_KEY, STATE);
    native.launchedWith = ["tarselspace://other", link("tok-launch")];
    const stop = listenForAuthLinks();
    await vi.waitFor(() => expect(getAuthToken()).toBe("tok-launch"));

    sessionStorage.setItem(LOGIN_STATE_KEY, STATE);
    await signalReady();
    native.bridge.emit("deep-link://new-url", [link("tok-later")]);
    await vi.waitFor(() => expect(getAuthToken()).toBe("tok-later"));
    stop();
    expect(native.bridge.listenerCount("deep-link://new-url")).toBe(0);
  });

  it("stopped at once (a remount), accepts nothing and keeps no listener", async () => {
    sessionStorage.setItem(LOGIN_STATE_KEY, STATE);
    native.launchedWith = [link("tok-launch")];
    listenForAuthLinks()();
    const stop = listenForAuthLinks();
    await vi.waitFor(() => expect(getAuthToken()).toBe("tok-launch"));
    expect(native.bridge.listenerCount("deep-link://new-url")).toBe(1);
    stop();
    expect(native.bridge.listenerCount("deep-link://new-url")).toBe(0);
    expect(warnings).not.toHaveBeenCalled();
  });
});
