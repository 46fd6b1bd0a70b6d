// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { loadAuthToken, resetAuthTokenForTests, setAuthToken } from "../platform/authToken";
import { installFakeNative } from "../platform/fakeNative";
import { setPlatformOriginForTests } from "../platform/origin";
import type { Provider } from "./models";
import { sendAssistantRequest, type AssistantRequest } from "./request";

const ORIGIN = "https://platform.example.test";
const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();

type Event = [string, unknown?];

const json = (status: number, body: unknown, headers: Record<string, string> = {}) =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json", ...headers },
  });

const sse = (text: string, headers: Record<string, string> = {}) =>
  new Response(text, { status: 200, headers: { "Content-Type": "text/event-stream; charset=utf-8", ...headers } });

function ask(provider: Provider = "anthropic", extra: Partial<AssistantRequest> = {}) {
  const events: Event[] = [];
  const stop = sendAssistantRequest(
    {
      provider,
      model: provider === "osric" ? "osric" : "claude-sonnet-4-6",
      messages: [{ role: "user", content: "why did it fail?" }],
      context: { terminalOutput: "$ make\nerror: missing ;" },
      ...extra,
    },
    {
      onToken: (piece) => events.push(["token", piece]),
      onDone: () => events.push(["done"]),
      onError: (message) => events.push(["error", message]),
      onCost: (cost) => events.push(["cost", cost]),
      onThinking: (chars) => events.push(["thinking", chars]),
    },
  );
  return { events, stop };
}

const settled = (events: Event[]) =>
  vi.waitFor(() => {
    if (!events.some(([kind]) => kind === "done" || kind === "error")) throw new Error("still running");
  });

beforeEach(async () => {
  resetAuthTokenForTests();
  installFakeNative();
  setPlatformOriginForTests(ORIGIN);
  await loadAuthToken();
  setAuthToken("tok-1");
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("sendAssistantRequest", () => {
  it("posts the provider's payload with the context and the token to the proxy", async () => {
    fetchMock.mockResolvedValue(json(200, { content: [{ type: "text", text: "ok" }] }));
    const { events } = ask("anthropic");
    await settled(events);
    const [url, init] = fetchMock.mock.calls[0] ?? [];
    expect(url).toBe(`${ORIGIN}/api/proxy`);
    expect(init?.method).toBe("POST");
    expect(init?.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer tok-1" });
    const body = JSON.parse(String(init?.body));
    expect(body).toMatchObject({ provider: "anthropic", model: "claude-sonnet-4-6" });
    expect(body.payload.system).toBe("# Focused terminal output (most recent)\n```\n$ make\nerror: missing ;\n```");
    expect(body.payload.messages).toEqual([{ role: "user", content: "why did it fail?" }]);
  });

  it.each<[string, Provider, Response, Event[]]>([
    [
      "a messages reply",
      "anthropic",
      json(200, { content: [{ type: "thinking", thinking: "hm" }, { type: "text", text: "A" }, { type: "text", text: "B" }] }, { "X-Tarsel-Credits-Cost": "2.5" }),
      [["cost", 2.5], ["token", "AB"], ["done"]],
    ],
    [
      "a chat completion paid by the user's key",
      "openai",
      json(200, { choices: [{ message: { role: "assistant", content: "Hi" } }] }, { "X-Tarsel-Credits-Cost": "0" }),
      [["cost", 0], ["token", "Hi"], ["done"]],
    ],
    [
      "a candidates reply and a cost that is no number",
      "google",
      json(200, { choices: [{ message: { content: "" } }], candidates: [{ content: { parts: [{ text: "G" }, { text: "emini" }] } }] }, { "X-Tarsel-Credits-Cost": "free" }),
      [["token", "Gemini"], ["done"]],
    ],
    ["an empty reply", "groq", json(200, { choices: [] }), [["done"]]],
    [
      "a stream",
      "osric",
      sse('data: {"tarsel":{"thinking_chars":5}}\n\ndata: {"choices":[{"delta":{"content":"Yo"}}]}\n\ndata: [DONE]\n\n', { "X-Tarsel-Credits-Cost": "0" }),
      [["cost", 0], ["thinking", 5], ["token", "Yo"], ["done"]],
    ],
    [
      "an error inside a stream",
      "openrouter",
      sse('data: {"choices":[{"delta":{"content":"Yo"}}]}\n\ndata: {"error":{"message":"Rate limited"}}\n\n'),
      [["token", "Yo"], ["error", "Rate limited"]],
    ],
    ["a reply that is not JSON", "openai", json(200, "<html>"), [["error", "He did not answer this time. Give it a moment and try again."]]],
  ])("reads %s", async (_, provider, reply, expected) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    fetchMock.mockResolvedValue(reply);
    const { events } = ask(provider);
    await settled(events);
    expect(events).toEqual(expected);
  });

  it.each<[string, Provider, Response, string]>([
    ["out of credits", "openai", json(402, { error: "no credits" }), "Out of credits. Enable BYOK in Settings → BYOK Keys to keep going with your own provider key."],
    ["an error text", "anthropic", json(400, { error: "  anthropic answered 401: invalid x-api-key " }), "anthropic answered 401: invalid x-api-key"],
    ["a waking model", "groq", json(503, "busy"), "The model is still waking. Give it a few seconds and ask again."],
    ["a gateway timeout", "google", json(504, { error: "" }), "The model is still waking. Give it a few seconds and ask again."],
    ["another status", "openai", json(500, {}), "Assistant request failed (500)."],
  ])("reports %s", async (_, provider, reply, message) => {
    fetchMock.mockResolvedValue(reply);
    const { events } = ask(provider);
    await settled(events);
    expect(events).toEqual([["error", message]]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("without a token reports it and sends nothing", async () => {
    setAuthToken(null);
    const { events } = ask();
    await settled(events);
    expect(events).toEqual([
      ["error", "Not connected to Tarsel. Open Settings → Platform Connection to sign in before using the Assistant."],
    ]);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("logs a network failure and reports the generic message", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    fetchMock.mockRejectedValue(new TypeError("Load failed"));
    const { events } = ask();
    await settled(events);
    expect(events).toEqual([["error", "He did not answer this time. Give it a moment and try again."]]);
    expect(log).toHaveBeenCalledWith("[assistant] request failed", expect.any(TypeError));
  });
});

describe("the house model waking up", () => {
  beforeEach(() => vi.useFakeTimers());

  const flush = () => vi.advanceTimersByTimeAsync(0);

  it("asks once more 5 seconds after a 503 and goes on with that reply", async () => {
    fetchMock
      .mockResolvedValueOnce(json(503, { error: "warming up" }))
      .mockResolvedValueOnce(sse('data: {"choices":[{"delta":{"content":"awake"}}]}\n\ndata: [DONE]\n\n'));
    const { events } = ask("osric");
    await flush();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(4_999);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    await settled(events);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(fetchMock.mock.calls[1]?.[1]?.body).toBe(fetchMock.mock.calls[0]?.[1]?.body);
    expect(events).toEqual([["token", "awake"], ["done"]]);
  });

  it("reports the waking text when the second answer is a gateway error too", async () => {
    fetchMock.mockResolvedValueOnce(json(502, "")).mockResolvedValueOnce(json(504, ""));
    const { events } = ask("osric");
    await vi.advanceTimersByTimeAsync(5_000);
    await settled(events);
    expect(events).toEqual([["error", "Osric is still waking. Give him a few seconds and ask again."]]);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("stopped during the wait, sends nothing more and reports nothing", async () => {
    fetchMock.mockResolvedValue(json(503, ""));
    const { events, stop } = ask("osric");
    await flush();
    stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(events).toEqual([]);
  });
});

describe("stopping a stream", () => {
  it("aborts the request and silences every callback", async () => {
    let push: (text: string) => void = () => undefined;
    fetchMock.mockImplementation(async () => {
      const body = new ReadableStream<Uint8Array>({
        start(controller) {
          push = (text) => controller.enqueue(new TextEncoder().encode(text));
        },
      });
      // The body keeps flowing after the abort: the callbacks must stay silent all the same.
      return new Response(body, { headers: { "Content-Type": "text/event-stream" } });
    });
    const { events, stop } = ask("openai");
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalled());
    push('data: {"choices":[{"delta":{"content":"one"}}]}\n\n');
    await vi.waitFor(() => expect(events).toEqual([["token", "one"]]));
    stop();
    expect(fetchMock.mock.calls[0]?.[1]?.signal?.aborted).toBe(true);
    push('data: {"choices":[{"delta":{"content":"two"}}]}\n\n');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(events).toEqual([["token", "one"]]);
  });
});
