// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ConnectionDot } from "../frame/ConnectionDot";
import { CreditsPill } from "../frame/CreditsPill";
import { AccountPage } from "./AccountPage";
import { resetAccountInfoForTests } from "./accountInfo";
import { getAuthToken, loadAuthToken, resetAuthTokenForTests, setAuthToken } from "./authToken";
import { installFakeNative, type FakeNative } from "./fakeNative";
import { setPlatformOriginForTests } from "./origin";
import { PlatformConnectionPage } from "./PlatformConnectionPage";

const ORIGIN = "https://platform.example.test";
const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
const reply = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const account = { credits: 12500, plan: "pro" };

let native: FakeNative;

beforeEach(async () => {
  resetAuthTokenForTests();
  resetAccountInfoForTests();
  native = installFakeNative();
  setPlatformOriginForTests(ORIGIN);
  await loadAuthToken();
  fetchMock.mockReset();
  fetchMock.mockImplementation(async (url) =>
    url.endsWith("/api/me/credits") ? reply(200, account) : reply(200, [{ id: "p1", name: "Site" }]),
  );
  vi.stubGlobal("fetch", fetchMock);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const keyField = () => screen.getByPlaceholderText("…or paste an API key");
const button = (name: string | RegExp) => screen.getByRole("button", { name });

describe("the Platform Connection page", () => {
  it.each([
    ["7 characters", "  abcdefg  ", true],
    ["8 characters", "  abcdefgh ", false],
  ])("with a key of %s after trimming, Use key is disabled: %s", (_, text, disabled) => {
    render(<PlatformConnectionPage />);
    fireEvent.change(keyField(), { target: { value: text } });
    expect((button("Use key") as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("signs in with an accepted key, lists the projects and empties the field", async () => {
    const report = vi.fn();
    render(<PlatformConnectionPage reportUnsavedKey={report} />);
    fireEvent.change(keyField(), { target: { value: " key-pasted-1 " } });
    expect(report).toHaveBeenLastCalledWith("platform-manual-key", true);
    fireEvent.click(button("Use key"));
    expect(await screen.findByText("• Site")).toBeTruthy();
    expect(getAuthToken()).toBe("key-pasted-1");
    expect(fetchMock.mock.calls[0]?.[1].headers).toMatchObject({ Authorization: "Bearer key-pasted-1" });
    expect(screen.queryByPlaceholderText("…or paste an API key")).toBeNull();
    expect(report).toHaveBeenLastCalledWith("platform-manual-key", false);
    await vi.waitFor(() => expect(native.credential).toBe("key-pasted-1"));
  });

  it("says why a key was refused and keeps the session", async () => {
    setAuthToken(null);
    fetchMock.mockResolvedValue(reply(401, {}));
    render(<PlatformConnectionPage />);
    fireEvent.change(keyField(), { target: { value: "key-wrong-1" } });
    fireEvent.click(button("Use key"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "⚠ Key rejected by platform.example.test — That key was rejected by platform.example.test.",
    );
    expect(getAuthToken()).toBeNull();
  });

  it("tests the connection and disconnects", async () => {
    setAuthToken("tok-stored-1");
    fetchMock.mockImplementation(async () => reply(200, []));
    render(<PlatformConnectionPage />);
    fireEvent.click(button("Test connection"));
    expect(await screen.findByText("No projects yet.")).toBeTruthy();
    fireEvent.click(button("Disconnect"));
    expect(getAuthToken()).toBeNull();
    expect(button("Connect to Tarsel")).toBeTruthy();
    expect((button("Test connection") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the connection in the title bar and on the Account page", () => {
  it("follows sign-in and sign-out", async () => {
    render(<><ConnectionDot /><CreditsPill /><AccountPage /></>);
    expect(screen.getByRole("img").getAttribute("title")).toBe("Not connected");
    expect(screen.queryByTitle(/credits/)).toBeNull();

    act(() => setAuthToken("tok-stored-1"));
    expect(screen.getByRole("img").getAttribute("title")).toBe("Connected to Tarsel");
    const pill = await screen.findByTitle(
      `${(12500).toLocaleString()} credits · pro plan — click to manage billing`,
    );
    fireEvent.click(pill);
    await vi.waitFor(() => expect(native.opened).toEqual([`${ORIGIN}/settings`]));
    expect(screen.getByText("pro").className).toContain("platform-chip");

    act(() => setAuthToken(null));
    expect(screen.getByRole("img").getAttribute("title")).toBe("Not connected");
    expect(screen.queryByTitle(/credits/)).toBeNull();
  });

  it("offers a retry on the Account page when the account cannot be reached", async () => {
    fetchMock.mockResolvedValue(reply(503, {}));
    act(() => setAuthToken("tok-stored-1"));
    render(<AccountPage />);
    fetchMock.mockResolvedValue(reply(200, account));
    fireEvent.click(button("Couldn't reach platform.example.test. Retry"));
    expect(await screen.findByText((12500).toLocaleString())).toBeTruthy();
  });
});
