// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { resetAuthTokenForTests, setAuthToken } from "../platform/authToken";
import { installFakeNative } from "../platform/fakeNative";
import { AssistantPanel } from "./AssistantPanel";
import { MODEL_KEY } from "./models";
import { OsricPanel } from "./OsricPanel";
import type { AssistantCallbacks, AssistantRequest } from "./request";

const refresh = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock("../platform/accountInfo", async (original) => ({
  ...(await original<typeof import("../platform/accountInfo")>()),
  refreshAccountInfo: refresh,
}));

interface Sent {
  request: AssistantRequest;
  callbacks: AssistantCallbacks;
  stop: ReturnType<typeof vi.fn>;
}
const sent: Sent[] = [];
vi.mock("./request", async (original) => ({
  ...(await original<typeof import("./request")>()),
  sendAssistantRequest: (request: AssistantRequest, callbacks: AssistantCallbacks) => {
    const stop = vi.fn();
    sent.push({ request, callbacks, stop });
    return stop;
  },
}));

const last = () => sent[sent.length - 1] as Sent;
const input = () => screen.getByRole("textbox") as HTMLTextAreaElement;
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });
const enter = () => fireEvent.keyDown(input(), { key: "Enter" });
const lines = () => Array.from(document.querySelectorAll(".hv-assistant-entry"), (li) => li.textContent);

beforeEach(() => {
  sent.length = 0;
  refresh.mockClear();
  localStorage.clear();
  resetAuthTokenForTests();
  installFakeNative();
  // Signing in refreshes the account in the background; it goes nowhere here.
  vi.stubGlobal("fetch", vi.fn(() => new Promise<Response>(() => undefined)));
});

afterEach(cleanup);

describe("AssistantPanel", () => {
  const activate = (context = { terminalOutput: "$ ls\nREADME.md" }) => {
    render(<AssistantPanel contextProvider={() => context} />);
    fireEvent.click(screen.getByRole("button", { name: "Activate" }));
  };

  it("stands by until activated, and keeps a not-connected notice in the log", () => {
    render(<AssistantPanel contextProvider={() => ({})} />);
    expect(screen.getByText("Standby. Tap to activate.")).toBeTruthy();
    expect(screen.getByText("Connect to Tarsel in Settings to enable AI replies (uses credits or your BYOK key).")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Activate" }));
    expect(screen.getByText("Ask about the focused terminal, the codebase, or what to do next.")).toBeTruthy();
    expect(input().placeholder).toBe("Connect in Settings to chat…");
    type("hello");
    enter();
    expect(lines()).toEqual(["1. Tarsel: ⚠ Not connected. Sign in under Settings → Platform Connection to use the Assistant."]);
    expect(input().value).toBe("hello");
    expect(sent).toEqual([]);
  });

  it("streams a reply with its cost, numbers the entries and sends the history", async () => {
    setAuthToken("tok");
    activate();
    expect(input().placeholder).toBe("Message Tarsel…");
    expect((screen.getByRole("button", { name: "Send" }) as HTMLButtonElement).disabled).toBe(true);
    type("  why?  ");
    enter();
    expect(input().value).toBe("");
    expect(last().request).toEqual({
      provider: "anthropic",
      model: "claude-sonnet-4-6",
      messages: [{ role: "user", content: "why?" }],
      context: { terminalOutput: "$ ls\nREADME.md" },
    });
    act(() => {
      last().callbacks.onCost?.(0);
      for (const piece of ["Because ", "it ", "failed."]) last().callbacks.onToken(piece);
    });
    await waitFor(() => expect(lines()[1]).toBe("2. Tarsel: Because it failed."));
    expect(screen.getByLabelText("Reply arriving")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Stop" })).toBeTruthy();
    act(() => last().callbacks.onDone());
    expect(screen.getByTitle("No credits used (BYOK key)").textContent).toBe("BYOK");
    expect(refresh).toHaveBeenCalled();
    expect(screen.queryByLabelText("Reply arriving")).toBeNull();

    // A failed reply is not sent back; the two user turns around it merge.
    type("and then?");
    enter();
    act(() => last().callbacks.onError("Assistant request failed (500)."));
    expect(lines()[3]).toMatch(/^4\. Tarsel: ⚠ Assistant request failed \(500\)\./);
    type("hello?");
    enter();
    act(() => last().callbacks.onCost?.(2));
    act(() => last().callbacks.onDone());
    expect(last().request.messages).toEqual([
      { role: "user", content: "why?" },
      { role: "assistant", content: "Because it failed." },
      { role: "user", content: "and then?\nhello?" },
    ]);
    expect(screen.getByTitle("Credits charged").textContent).toBe("2 cr");
    // The empty reply stays, without text.
    expect(lines()[5]).toMatch(/^6\. Tarsel: 2 cr$/);
  });

  it("stop drops the empty reply, ends the others and frees the input", () => {
    setAuthToken("tok");
    activate();
    type("one");
    enter();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(last().stop).toHaveBeenCalled();
    expect(lines()).toEqual(["1. You: one"]);
    type("two");
    enter();
    expect(sent).toHaveLength(2);
  });

  it("remembers the chosen model for every panel; the house model answers as Osric", () => {
    setAuthToken("tok");
    localStorage.setItem(MODEL_KEY, "no-such-model");
    activate();
    const list = screen.getByRole("combobox", { name: "AI model" }) as HTMLSelectElement;
    expect(list.value).toBe("claude-sonnet-4-6");
    expect(list.options[0]?.textContent).toBe("Osric 27B (free)");
    fireEvent.change(list, { target: { value: "osric" } });
    expect(localStorage.getItem(MODEL_KEY)).toBe("osric");
    type("hi");
    enter();
    expect(last().request).toMatchObject({ provider: "osric", model: "osric" });
    expect(lines()[1]).toBe("2. Osric: ");
  });
});

describe("OsricPanel", () => {
  const bubbles = () => Array.from(document.querySelectorAll(".hv-osric-bubble"), (b) => b.textContent);

  it("sends with the chosen pace unless the message names one, without terminal context", () => {
    setAuthToken("tok");
    render(<OsricPanel />);
    expect(screen.getByText("Chat with Osric")).toBeTruthy();
    expect(screen.getByText("He thinks it through before answering.")).toBeTruthy();
    type("explain monads");
    enter();
    expect(last().request).toEqual({
      provider: "osric",
      model: "osric",
      messages: [{ role: "user", content: "/deep explain monads" }],
      context: {},
    });
    act(() => {
      last().callbacks.onToken("A monad");
      last().callbacks.onDone();
    });
    fireEvent.click(screen.getByRole("button", { name: "Fast" }));
    expect(screen.getByRole("button", { name: "Fast" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Quick answers. He skips the deliberation.")).toBeTruthy();
    type("  /FAST again");
    enter();
    expect(last().request.messages).toEqual([
      { role: "user", content: "explain monads" },
      { role: "assistant", content: "A monad" },
      { role: "user", content: "/FAST again" },
    ]);
  });

  it("tells a slow start from thinking, and shows errors as they are", () => {
    vi.useFakeTimers();
    try {
      setAuthToken("tok");
      render(<OsricPanel />);
      type("hi");
      enter();
      expect(bubbles()[1]).toBe(" Thinking…");
      act(() => vi.advanceTimersByTime(8_000));
      expect(bubbles()[1]).toBe(" He is on it: thinking, searching the web, or waking after idle. Give him a minute.");
      act(() => last().callbacks.onThinking?.(12_345));
      expect(bubbles()[1]).toBe(` Thinking it through… ${(12_345).toLocaleString()} characters so far.`);
      act(() => last().callbacks.onError("Osric is still waking. Give him a few seconds and ask again."));
      expect(bubbles()[1]).toBe("Osric is still waking. Give him a few seconds and ask again.");
      expect(document.querySelector(".hv-osric-error")).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps a not-connected notice and sends it back as an assistant turn once connected", () => {
    render(<OsricPanel />);
    expect(screen.getByText("Connect to Tarsel in Settings to start chatting.")).toBeTruthy();
    type("hello");
    enter();
    expect(bubbles()).toEqual(["⚠ Not connected. Sign in under Settings → Platform Connection to chat with Osric."]);
    act(() => setAuthToken("tok"));
    expect(input().placeholder).toBe("Message Osric…");
    enter();
    expect(last().request.messages).toEqual([{ role: "user", content: "/deep hello" }]);
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(bubbles()).toEqual([
      "⚠ Not connected. Sign in under Settings → Platform Connection to chat with Osric.",
      "hello",
    ]);
  });
});
