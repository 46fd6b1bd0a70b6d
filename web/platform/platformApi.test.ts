// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { getAuthToken, loadAuthToken, resetAuthTokenForTests, setAuthToken } from "./authToken";
import { installFakeNative } from "./fakeNative";
import { setPlatformOriginForTests } from "./origin";
import { NotConnectedError, platformApi, platformRequest } from "./platformApi";

const ORIGIN = "https://platform.example.test:8443";
const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();

const reply = (status: number, body: unknown = {}) =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), { status });

beforeEach(async () => {
  resetAuthTokenForTests();
  installFakeNative();
  setPlatformOriginForTests(ORIGIN);
  await loadAuthToken();
  fetchMock.mockReset();
  fetchMock.mockResolvedValue(reply(200, []));
  vi.stubGlobal("fetch", fetchMock);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const sent = (call = 0) => {
  const [url, init] = fetchMock.mock.calls[call] ?? [];
  return {
    url,
    method: init?.method,
    headers: init?.headers as Record<string, string>,
    body: init?.body === undefined ? undefined : JSON.parse(String(init.body)),
  };
};

describe("platformRequest", () => {
  it("without a token fails as not connected and sends nothing", async () => {
    const failure = platformApi.listTasks("p1");
    await expect(failure).rejects.toBeInstanceOf(NotConnectedError);
    await expect(failure).rejects.toThrow("Not connected to Tarsel");
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("sends JSON with the bearer token, letting the caller's headers win", async () => {
    setAuthToken("tok-stored-1");
    await platformRequest("/api/x", { method: "POST", body: "{}", headers: { "Content-Type": "text/plain" } });
    expect(sent()).toMatchObject({
      url: `${ORIGIN}/api/x`,
      method: "POST",
      headers: { "Content-Type": "text/plain", Authorization: "Bearer tok-stored-1" },
    });
  });

  it.each([
    ["a non-empty error text", 500, { error: "Database is down" }, "Database is down"],
    ["an empty error text", 500, { error: "" }, "Platform API /api/projects failed (500)"],
    ["a body that is not JSON", 503, "<html>", "Platform API /api/projects failed (503)"],
    ["an error text on a 404", 404, { error: "No such project" }, "No such project"],
  ])("fails with %s", async (_, status, body, message) => {
    setAuthToken("tok-stored-1");
    fetchMock.mockResolvedValue(reply(status, body));
    await expect(platformApi.listProjects()).rejects.toThrow(message);
    expect(getAuthToken()).toBe("tok-stored-1");
  });

  it("signs out on a 401 to the stored token, whatever the server says", async () => {
    setAuthToken("tok-stored-1");
    fetchMock.mockResolvedValue(reply(401, { error: "bad token" }));
    await expect(platformApi.listProjects()).rejects.toThrow(
      "Your Tarsel session expired - reconnect in Settings → Platform Connection.",
    );
    expect(getAuthToken()).toBeNull();
  });

  it("refuses an explicit key on a 401 without touching the session", async () => {
    setAuthToken("tok-stored-1");
    fetchMock.mockResolvedValue(reply(401));
    await expect(platformApi.listProjects("key-pasted-1")).rejects.toThrow(
      "That key was rejected by platform.example.test:8443.",
    );
    expect(sent().headers.Authorization).toBe("Bearer key-pasted-1");
    expect(getAuthToken()).toBe("tok-stored-1");
  });

  // Like a real fetch, aborting rejects the pending reply and errors a body being read.
  const aborted = () => new DOMException("aborted", "AbortError");
  it.each([
    ["no reply", (signal: AbortSignal) =>
      new Promise<Response>((_resolve, reject) => signal.addEventListener("abort", () => reject(aborted())))],
    ["a body that never ends", async (signal: AbortSignal) =>
      new Response(new ReadableStream({
        start: (body) => signal.addEventListener("abort", () => body.error(aborted())),
      }), { status: 200 })],
  ])("cuts off %s after 30 s", async (_, answer) => {
    vi.useFakeTimers();
    setAuthToken("tok-stored-1");
    fetchMock.mockImplementation((_url, init) => answer(init.signal as AbortSignal));
    let outcome: unknown = "pending";
    const failure = platformApi.listProjects().catch((e: unknown) => (outcome = e));
    await vi.advanceTimersByTimeAsync(29_999);
    expect(outcome).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    await failure;
    expect(outcome).toEqual(
      new Error("The Tarsel server did not respond within 30s. Check your connection and try again."),
    );
  });

  it("passes a network failure on unchanged", async () => {
    setAuthToken("tok-stored-1");
    fetchMock.mockRejectedValue(new TypeError("Load failed"));
    await expect(platformApi.listAgents("p1")).rejects.toThrow(new TypeError("Load failed"));
  });
});

describe("platformApi", () => {
  beforeEach(() => setAuthToken("tok-stored-1"));

  it.each([
    ["TODO", "todo"],
    ["IN_PROGRESS", "in-progress"],
    ["IN_REVIEW", "in-review"],
    ["COMPLETE", "complete"],
    ["CANCELLED", "cancelled"],
    ["ARCHIVED", "todo"],
    [undefined, "todo"],
  ])("reads the wire status %s as %s", async (wire, local) => {
    fetchMock.mockResolvedValue(reply(200, [{ id: "t1", instructions: "i", status: wire }]));
    const [task] = await platformApi.listTasks("p1");
    expect(task?.status).toBe(local);
  });

  it.each([
    ["only instructions", { instructions: "new" }, { instructions: "new" }],
    ["a known status", { status: "in-review" }, { status: "IN_REVIEW" }],
    ["an unknown status", { status: "blocked" }, { status: "TODO" }],
    ["an empty status", { instructions: "x", status: "" }, { instructions: "x" }],
  ])("updateTask with %s sends the matching body", async (_, changes, body) => {
    fetchMock.mockResolvedValue(reply(200, { id: "t1", status: "IN_REVIEW" }));
    const task = await platformApi.updateTask("t1", changes);
    expect(sent()).toMatchObject({ url: `${ORIGIN}/api/tasks/t1`, method: "PATCH" });
    expect(sent().body).toEqual(body);
    expect(task.status).toBe("in-review");
  });

  it.each([
    ["listProjects", () => platformApi.listProjects(), "GET", "/api/projects", undefined],
    ["createProject", () => platformApi.createProject("Site"), "POST", "/api/projects", { name: "Site" }],
    ["deleteProject", () => platformApi.deleteProject("p1"), "DELETE", "/api/projects/p1", undefined],
    ["createTask", () => platformApi.createTask("p1", "do", "know"), "POST", "/api/projects/p1/tasks", { instructions: "do", taskKnowledge: "know" }],
    ["deleteTask", () => platformApi.deleteTask("t1"), "DELETE", "/api/tasks/t1", undefined],
    ["listAgents", () => platformApi.listAgents("p1"), "GET", "/api/projects/p1/agents", undefined],
    ["createAgent", () => platformApi.createAgent("p1", "Rex", "Be brief"), "POST", "/api/projects/p1/agents", { name: "Rex", systemPrompt: "Be brief" }],
    ["updateAgent", () => platformApi.updateAgent("a1", { name: "Rex" }), "PATCH", "/api/agents/a1", { name: "Rex" }],
    ["deleteAgent", () => platformApi.deleteAgent("a1"), "DELETE", "/api/agents/a1", undefined],
    ["setByokKey", () => platformApi.setByokKey("groq", "gsk-1"), "POST", "/api/byok", { provider: "groq", key: "gsk-1" }],
    ["listByokKeys", () => platformApi.listByokKeys(), "GET", "/api/byok", undefined],
    ["deleteByokKey", () => platformApi.deleteByokKey("openrouter"), "DELETE", "/api/byok?provider=openrouter", undefined],
  ])("%s calls its endpoint", async (_, call, method, path, body) => {
    await call();
    expect(sent()).toMatchObject({ url: `${ORIGIN}${path}`, method });
    expect(sent().body).toEqual(body);
  });
});
