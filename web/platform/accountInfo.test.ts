// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  getAccountInfo,
  refreshAccountInfo,
  resetAccountInfoForTests,
} from "./accountInfo";
import { getAuthToken, loadAuthToken, resetAuthTokenForTests, setAuthToken } from "./authToken";
import { installFakeNative } from "./fakeNative";
import { setPlatformOriginForTests } from "./origin";

const ORIGIN = "https://platform.example.test";
const ACCOUNT = { credits: 1200, plan: "pro", email: "ada@example.test" };
const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
const reply = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

beforeEach(async () => {
  resetAuthTokenForTests();
  resetAccountInfoForTests();
  installFakeNative();
  setPlatformOriginForTests(ORIGIN);
  await loadAuthToken();
  fetchMock.mockReset();
  fetchMock.mockResolvedValue(reply(200, ACCOUNT));
  vi.stubGlobal("fetch", fetchMock);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Signs in and waits for the refresh that the sign-in starts. */
async function signedInWithAccount(): Promise<void> {
  setAuthToken("tok-stored-1");
  await vi.waitFor(() => expect(getAccountInfo()).toEqual(ACCOUNT));
}

describe("account information", () => {
  it("is fetched with the token when one is set and dropped when it is cleared", async () => {
    await signedInWithAccount();
    expect(fetchMock).toHaveBeenCalledWith(`${ORIGIN}/api/me/credits`, expect.objectContaining({
      headers: { Authorization: "Bearer tok-stored-1" },
    }));
    setAuthToken(null);
    expect(getAccountInfo()).toBeNull();
  });

  it("shares one request between callers while it runs", async () => {
    await signedInWithAccount();
    fetchMock.mockClear();
    await Promise.all([refreshAccountInfo(), refreshAccountInfo(), refreshAccountInfo()]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("follows a token set while a request for the previous one runs", async () => {
    let answerFirst: (r: Response) => void = () => {};
    fetchMock.mockReturnValueOnce(new Promise((r) => (answerFirst = r)));
    setAuthToken("tok-old");
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    setAuthToken("tok-new");
    answerFirst(reply(200, { ...ACCOUNT, credits: 1 }));
    await vi.waitFor(() => expect(getAccountInfo()).toEqual(ACCOUNT));
    expect(fetchMock).toHaveBeenLastCalledWith(`${ORIGIN}/api/me/credits`, expect.objectContaining({
      headers: { Authorization: "Bearer tok-new" },
    }));
  });

  it("signs out on a 401", async () => {
    await signedInWithAccount();
    fetchMock.mockResolvedValue(reply(401, {}));
    await refreshAccountInfo();
    expect(getAuthToken()).toBeNull();
    expect(getAccountInfo()).toBeNull();
  });

  it.each([
    ["a 500", () => Promise.resolve(reply(500, { credits: 1 }))],
    ["no numeric credits", () => Promise.resolve(reply(200, { credits: "5", plan: "pro" }))],
    ["no plan text", () => Promise.resolve(reply(200, { credits: 5 }))],
    ["a body that is not JSON", () => Promise.resolve(new Response("<html>", { status: 200 }))],
    ["a network failure", () => Promise.reject(new TypeError("Load failed"))],
  ])("keeps the last figures after %s", async (_, answer) => {
    await signedInWithAccount();
    fetchMock.mockImplementation(answer);
    await refreshAccountInfo();
    expect(getAccountInfo()).toEqual(ACCOUNT);
    expect(getAuthToken()).toBe("tok-stored-1");
  });

  it("gives up after 15 s and keeps the last figures", async () => {
    await signedInWithAccount();
    vi.useFakeTimers();
    fetchMock.mockImplementation((_url, init) => new Promise((_resolve, reject) => {
      init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
    }));
    let done = false;
    const refresh = refreshAccountInfo().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(14_999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await refresh;
    expect(getAccountInfo()).toEqual(ACCOUNT);
  });
});
