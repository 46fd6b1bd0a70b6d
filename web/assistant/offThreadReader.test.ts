import { afterEach, describe, expect, it, vi } from "vitest";

import { readEventStreamOffThread } from "./offThreadReader";
import { RECORDED_STREAMS, type Reported } from "./recordedStreams";
import { bodyOf } from "./testBody";
import type { FromParser } from "./streamWorker";

const encoder = new TextEncoder();

/**
 * The real worker module run in this process: messages cross by structured clone with the
 * transfer list honoured, so a handed-over buffer really is gone from the sender.
 */
async function inProcessWorker() {
  vi.resetModules();
  const listeners: Record<string, ((event: { data: FromParser }) => void)[]> = { message: [], error: [] };
  const scope: { onmessage: ((event: { data: unknown }) => void) | null; postMessage(m: FromParser): void } = {
    onmessage: null,
    postMessage: (message) => setTimeout(() => listeners.message!.forEach((listen) => listen({ data: structuredClone(message) }))),
  };
  vi.stubGlobal("self", scope);
  await import("./streamWorker");
  let terminated = false;
  const worker = {
    postMessage(message: unknown, transfer: Transferable[] = []) {
      const data = structuredClone(message, { transfer });
      setTimeout(() => scope.onmessage!({ data }));
    },
    terminate: () => (terminated = true),
    addEventListener: (type: string, listen: (event: { data: FromParser }) => void) => listeners[type]!.push(listen),
  };
  return { spawn: () => worker as unknown as Worker, terminated: () => terminated };
}

/** Views over one buffer, as a network stack may hand them out. */
function viewsOf(bytes: Uint8Array, size: number): Uint8Array[] {
  const views: Uint8Array[] = [];
  for (let at = 0; at < bytes.length; at += size) views.push(bytes.subarray(at, at + size));
  return views;
}

function collector() {
  const reported: Reported[] = [];
  return {
    reported,
    handlers: {
      onToken: (piece: string) => reported.push(["token", piece]),
      onThinking: (chars: number) => reported.push(["thinking", chars]),
      onError: (message: string) => reported.push(["error", message]),
      onRefund: () => reported.push(["refund"]),
    },
  };
}

/** What a reader reports, with text joined: the worker hands text on a chunk at a time. */
const summary = (reported: Reported[]) => ({
  text: reported.flatMap(([kind, value]) => (kind === "token" ? [value] : [])).join(""),
  errors: reported.filter(([kind]) => kind === "error" || kind === "refund"),
  lastThinking: reported.filter(([kind]) => kind === "thinking").at(-1),
});

afterEach(() => vi.unstubAllGlobals());

describe("readEventStreamOffThread", () => {
  const cases = RECORDED_STREAMS.flatMap((stream) => [7, 301].map((size) => ({ name: `${stream.name}, ${size}-byte views`, stream, size })));

  it.each(cases)("$name", async ({ stream, size }) => {
    const worker = await inProcessWorker();
    const { reported, handlers } = collector();
    const source = bodyOf(viewsOf(encoder.encode(stream.body), size));
    await expect(readEventStreamOffThread(source.body, handlers, worker.spawn)).resolves.toBe(stream.outcome);
    expect(summary(reported)).toEqual(summary(stream.reported));
    expect(worker.terminated()).toBe(true);
  });

  it("ends at [DONE] without waiting for the rest of the body", async () => {
    const worker = await inProcessWorker();
    const { reported, handlers } = collector();
    let pulls = 0;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulls++;
        if (pulls === 1) controller.enqueue(encoder.encode('data: {"choices":[{"delta":{"content":"one"}}]}\n\ndata: [DONE]\n\n'));
        // Then the body stays open, as a proxy that keeps the connection may leave it.
        return new Promise(() => undefined);
      },
    });
    await expect(readEventStreamOffThread(body, handlers, worker.spawn)).resolves.toBe("done");
    expect(reported).toEqual([["token", "one"]]);
  });

  it("throws when the connection breaks", async () => {
    const worker = await inProcessWorker();
    const { handlers } = collector();
    const source = bodyOf([encoder.encode('data: {"choices":[{"delta":{"content":"one"}}]}\n\n')], new TypeError("Network connection lost"));
    await expect(readEventStreamOffThread(source.body, handlers, worker.spawn)).rejects.toThrow("Network connection lost");
    expect(worker.terminated()).toBe(true);
  });

  it("parses on the page when no worker can start", async () => {
    const { reported, handlers } = collector();
    const source = bodyOf([encoder.encode('data: {"choices":[{"delta":{"content":"here"}}]}\n\ndata: [DONE]\n\n')]);
    await expect(readEventStreamOffThread(source.body, handlers, () => null)).resolves.toBe("done");
    expect(reported).toEqual([["token", "here"]]);
  });
});
