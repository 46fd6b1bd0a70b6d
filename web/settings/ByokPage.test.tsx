// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { loadAuthToken, resetAuthTokenForTests, setAuthToken } from "../platform/authToken";
import { installFakeNative } from "../platform/fakeNative";
import { setPlatformOriginForTests } from "../platform/origin";
import { ByokPage, REMOVE_ARM_MS } from "./ByokPage";

const ORIGIN = "https://platform.example.test";
const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
const reply = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });
const report = vi.fn<(flag: string, dirty: boolean) => void>();

/** The service's answers by method; GET lists `saved`. */
let saved: { provider: string; masked: string }[];
let answer: Partial<Record<string, () => Response>>;

beforeEach(async () => {
  resetAuthTokenForTests();
  installFakeNative();
  setPlatformOriginForTests(ORIGIN);
  await loadAuthToken();
  setAuthToken("tok-1");
  saved = [];
  answer = {};
  fetchMock.mockReset();
  fetchMock.mockImplementation(async (_url, init) => {
    const method = init.method ?? "GET";
    return answer[method]?.() ?? (method === "GET" ? reply(200, { keys: saved }) : reply(200, { ok: true }));
  });
  vi.stubGlobal("fetch", fetchMock);
  report.mockReset();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const card = (provider: string) => document.querySelector<HTMLElement>(`[data-provider="${provider}"]`)!;
const field = (provider: string) => screen.getByPlaceholderText(`${provider} API key`) as HTMLInputElement;
const inCard = (provider: string, name: string | RegExp) => within(card(provider)).getByRole("button", { name });
const sent = (method: string) => fetchMock.mock.calls.filter(([, init]) => (init.method ?? "GET") === method);

function typeKey(provider: string, text: string) {
  fireEvent.change(field(provider), { target: { value: text } });
}

describe("the provider keys page", () => {
  it("shows one card per provider and the masked form of each saved key", async () => {
    saved = [{ provider: "openai", masked: "sk-…wxyz" }];
    render(<ByokPage reportUnsavedKey={report} />);
    expect(await within(card("openai")).findByText("saved · sk-…wxyz")).toBeTruthy();
    const names = [...document.querySelectorAll(".settings-byok-name")].map((n) => n.textContent);
    expect(names).toEqual(["Anthropic", "Openai", "Google", "Groq", "Openrouter"]);
    expect(within(card("openai")).queryByRole("button", { name: "Remove" })).toBeTruthy();
    expect(within(card("groq")).queryByRole("button", { name: "Remove" })).toBeNull();
  });

  it("saves the trimmed key, empties the field and never shows the key again", async () => {
    answer.POST = () => reply(200, { provider: "groq", masked: "gsk-…t-42" });
    render(<ByokPage reportUnsavedKey={report} />);
    typeKey("groq", "  gsk-secret-42 ");
    expect(report).toHaveBeenLastCalledWith("byok", true);
    fireEvent.click(inCard("groq", "Save"));
    expect(inCard("groq", "Saving…")).toBeTruthy();
    expect(await within(card("groq")).findByText("Saved ✓")).toBeTruthy();
    expect(JSON.parse(String(sent("POST")[0]?.[1].body))).toEqual({ provider: "groq", key: "gsk-secret-42" });
    expect(field("groq").value).toBe("");
    expect(report).toHaveBeenLastCalledWith("byok", false);
    expect(document.body.innerHTML).not.toContain("gsk-secret-42");

    // Typing again returns the card to its idle status, which shows the masked key.
    typeKey("groq", "x");
    expect(within(card("groq")).getByText("saved · gsk-…t-42")).toBeTruthy();
  });

  it.each([
    ["the service's message", () => reply(400, { error: "`key` may hold only printable characters." }),
      "`key` may hold only printable characters."],
    ["a generic text when the reply names none", () => { throw new Error(""); }, "Save failed"],
  ])("a failed save shows %s on the card and keeps the typed key", async (_, fail, message) => {
    answer.POST = fail;
    render(<ByokPage reportUnsavedKey={report} />);
    typeKey("anthropic", "sk-ant-1");
    fireEvent.click(inCard("anthropic", "Save"));
    expect((await within(card("anthropic")).findByRole("alert")).textContent).toBe(message);
    expect(field("anthropic").value).toBe("sk-ant-1");
    expect(within(card("openai")).queryByRole("alert")).toBeNull();
  });

  it("asks to connect first and sends nothing while not connected", () => {
    setAuthToken(null);
    render(<ByokPage reportUnsavedKey={report} />);
    typeKey("openai", "sk-1");
    fireEvent.click(inCard("openai", "Save"));
    expect(within(card("openai")).getByRole("alert").textContent).toBe("Connect to Tarsel first.");
    expect(fetchMock.mock.calls.filter(([url]) => url.includes("/api/byok"))).toEqual([]);
  });

  it("enables Save only for non-blank text", () => {
    render(<ByokPage reportUnsavedKey={report} />);
    const save = inCard("google", "Save") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    typeKey("google", "   ");
    expect(save.disabled).toBe(true);
    typeKey("google", " k ");
    expect(save.disabled).toBe(false);
  });

  it("removes a key on the second click; arming another provider disarms the first", async () => {
    saved = [
      { provider: "openai", masked: "sk-…1111" },
      { provider: "groq", masked: "gsk-…2222" },
    ];
    render(<ByokPage reportUnsavedKey={report} />);
    await within(card("groq")).findByText("saved · gsk-…2222");

    fireEvent.click(inCard("openai", "Remove"));
    expect(inCard("openai", "Confirm").title).toBe("Click again to revoke the saved openai key");
    fireEvent.click(inCard("groq", "Remove"));
    expect(inCard("openai", "Remove").title).toBe("Revoke the saved openai key");
    expect(inCard("groq", "Confirm")).toBeTruthy();
    expect(sent("DELETE")).toEqual([]);

    fireEvent.click(inCard("groq", "Confirm"));
    await vi.waitFor(() => expect(within(card("groq")).queryByRole("button", { name: "Remove" })).toBeNull());
    expect(sent("DELETE").map(([url]) => url)).toEqual([`${ORIGIN}/api/byok?provider=groq`]);
    expect(within(card("groq")).queryByText(/saved ·/)).toBeNull();
    expect(within(card("openai")).getByText("saved · sk-…1111")).toBeTruthy();
  });

  it("shows why a removal failed and keeps the saved key", async () => {
    saved = [{ provider: "openrouter", masked: "or-…9" }];
    answer.DELETE = () => reply(500, {});
    render(<ByokPage reportUnsavedKey={report} />);
    await within(card("openrouter")).findByText("saved · or-…9");
    fireEvent.click(inCard("openrouter", "Remove"));
    fireEvent.click(inCard("openrouter", "Confirm"));
    const alert = await within(card("openrouter")).findByRole("alert");
    expect(alert.textContent).not.toBe("");
    expect(inCard("openrouter", "Remove")).toBeTruthy();
  });

  it("disarms Remove when the second click does not come in time", async () => {
    saved = [{ provider: "google", masked: "AI…z" }];
    render(<ByokPage reportUnsavedKey={report} />);
    await within(card("google")).findByText("saved · AI…z");
    vi.useFakeTimers();
    fireEvent.click(inCard("google", "Remove"));
    await act(() => vi.advanceTimersByTimeAsync(REMOVE_ARM_MS));
    expect(inCard("google", "Remove")).toBeTruthy();
    expect(sent("DELETE")).toEqual([]);
  });

  it("keeps quiet when the saved keys cannot be listed", async () => {
    answer.GET = () => reply(500, {});
    render(<ByokPage reportUnsavedKey={report} />);
    await vi.waitFor(() => expect(sent("GET")).toHaveLength(1));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
