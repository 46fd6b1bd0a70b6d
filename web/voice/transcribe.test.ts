// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  NOT_ALLOWED,
  NOT_CONNECTED,
  applyCustomInstructions,
  resetVoiceConfigForTests,
  setVoiceConfig,
  transcribeCloud,
} from "./transcribe";

const ORIGIN = "https://platform.example.test";
const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
const reply = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

beforeEach(() => {
  setVoiceConfig({ platformUrl: `${ORIGIN}/`, getAuthToken: () => "tok-1" });
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  resetVoiceConfigForTests();
});

describe("transcribeCloud", () => {
  it("posts the WAV form with the token and reads the text", async () => {
    fetchMock.mockResolvedValue(reply(200, { text: "hello there" }));
    await expect(transcribeCloud(new Float32Array(10), "de")).resolves.toBe("hello there");
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(`${ORIGIN}/api/proxy/transcribe`);
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ Authorization: "Bearer tok-1" });
    expect(init.signal).toBeUndefined();
    const form = init.body as FormData;
    expect([...form.keys()]).toEqual(["provider", "model", "file", "language"]);
    expect(form.get("provider")).toBe("groq");
    expect(form.get("model")).toBe("whisper-large-v3-turbo");
    expect(form.get("language")).toBe("de");
    const file = form.get("file") as File;
    expect(file.name).toBe("audio.wav");
    expect(file.size).toBe(44 + 20);
  });

  it("leaves the language out when none is chosen and reads a missing text as empty", async () => {
    fetchMock.mockResolvedValue(reply(200, {}));
    await expect(transcribeCloud([0])).resolves.toBe("");
    expect((fetchMock.mock.calls[0]![1].body as FormData).has("language")).toBe(false);
  });

  it.each([
    [402, /^Out of credits\. .*Groq key.*BYOK/],
    [403, new RegExp(`^${NOT_ALLOWED.replace(/[.()]/g, "\\$&")}$`)],
    [500, /^Cloud transcription failed \(500\)\.$/],
  ])("turns status %i into its message", async (status, message) => {
    fetchMock.mockResolvedValue(reply(status, {}));
    await expect(transcribeCloud([0])).rejects.toThrow(message);
  });

  it("names the origin and the reason when the service is unreachable", async () => {
    fetchMock.mockRejectedValue(new TypeError("Load failed"));
    await expect(transcribeCloud([0])).rejects.toThrow(
      `Can't reach ${ORIGIN} to transcribe (Load failed). Check your connection and try again.`,
    );
  });

  it("refuses without a session and sends nothing", async () => {
    setVoiceConfig({ platformUrl: ORIGIN, getAuthToken: () => null });
    await expect(transcribeCloud([0])).rejects.toThrow(NOT_CONNECTED);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("applyCustomInstructions", () => {
  it("sends the instructions and text and takes the trimmed reply", async () => {
    fetchMock.mockResolvedValue(reply(200, { choices: [{ message: { content: "  Hello.  " } }] }));
    await expect(applyCustomInstructions("hello", "Punctuate")).resolves.toBe("Hello.");
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(`${ORIGIN}/api/proxy`);
    expect(JSON.parse(init.body as string)).toEqual({
      provider: "groq",
      model: "llama-3.3-70b-versatile",
      payload: {
        model: "llama-3.3-70b-versatile",
        messages: [
          { role: "system", content: "Punctuate" },
          { role: "user", content: "hello" },
        ],
      },
    });
  });

  it.each([
    ["a failure status", () => reply(500, {})],
    ["an empty reply", () => reply(200, { choices: [{ message: { content: "   " } }] })],
    ["no choices", () => reply(200, {})],
  ])("keeps the text on %s", async (_, answer) => {
    fetchMock.mockImplementation(() => Promise.resolve(answer()));
    await expect(applyCustomInstructions("hello", "Punctuate")).resolves.toBe("hello");
  });

  it("keeps the text without a session", async () => {
    setVoiceConfig({ platformUrl: ORIGIN, getAuthToken: () => null });
    await expect(applyCustomInstructions("hello", "Punctuate")).resolves.toBe("hello");
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
