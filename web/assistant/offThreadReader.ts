// Reads an event stream with the parsing done by a worker, so a long reply leaves the
// page's main thread free to draw. Where workers are missing (tests), or the worker cannot
// start, the stream is parsed here instead, in slices.
import { readEventStream, type StreamHandlers, type StreamOutcome } from "./streamReader";
import type { FromParser, ToParser } from "./streamWorker";

type ParserWorker = Pick<Worker, "postMessage" | "terminate" | "addEventListener">;

function startWorker(): ParserWorker | null {
  if (typeof Worker === "undefined") return null;
  try {
    return new Worker(new URL("./streamWorker.ts", import.meta.url));
  } catch (error) {
    console.error("[assistant] the stream parser could not start; parsing on the page", error);
    return null;
  }
}

/** Reads `body` to its end like `readEventStream`; the reader is cancelled in every case. */
export async function readEventStreamOffThread(
  body: ReadableStream<Uint8Array>,
  handlers: StreamHandlers,
  spawn: () => ParserWorker | null = startWorker,
): Promise<StreamOutcome> {
  const worker = spawn();
  if (worker === null) return readEventStream(body, handlers);
  let outcome: StreamOutcome = "open";
  let settle: ((outcome: StreamOutcome) => void) | null = null;
  let failed: ((error: Error) => void) | null = null;
  const finished = new Promise<StreamOutcome>((resolve, reject) => {
    settle = resolve;
    failed = reject;
  });
  worker.addEventListener("message", (event: MessageEvent<FromParser>) => {
    if (outcome !== "open") return;
    const { text, thinking, error, refunded } = event.data;
    if (text !== "") handlers.onToken(text);
    if (thinking !== undefined) handlers.onThinking(thinking);
    if (refunded) handlers.onRefund?.();
    if (error !== undefined) handlers.onError(error);
    outcome = event.data.outcome;
    if (outcome !== "open") settle?.(outcome);
  });
  worker.addEventListener("error", () => failed?.(new Error("the stream parser stopped")));

  const reader = body.getReader();
  const send = (message: ToParser, transfer: Transferable[] = []) => worker.postMessage(message, transfer);
  try {
    const reading = (async () => {
      for (;;) {
        const { done, value } = await reader.read();
        if (outcome !== "open") return;
        if (done) {
          send({ end: true });
          return;
        }
        // A view over part of a larger buffer is copied: handing over the buffer would
        // hand over bytes that are not this chunk's.
        const whole = value.byteOffset === 0 && value.byteLength === value.buffer.byteLength;
        const bytes = whole ? value : value.slice();
        send({ bytes }, [bytes.buffer]);
      }
    })();
    // Whichever comes first: the parser's last word, or a read that failed.
    return await Promise.race([finished, reading.then(() => finished)]);
  } finally {
    worker.terminate();
    reader.cancel().catch(() => {
      // Already closed or errored: nothing left to release.
    });
  }
}
