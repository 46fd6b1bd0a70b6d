// A scripted model provider on a loopback port, standing in for every upstream the
// platform service calls. A test queues the replies (an error status, a stream of events,
// a stream that is held open or cut off) and reads back what the service sent. It lives in
// the test process so each test can script and inspect it directly, and the benchmark can
// replay megabyte streams without another program.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";

export interface ModelCall {
  path: string;
  body: Record<string, unknown>;
  headers: IncomingMessage["headers"];
  /** When it arrived (milliseconds since the epoch). */
  at: number;
  /** Set when the connection went away before the reply was complete. */
  closedEarly: boolean;
}

export type ModelStep =
  | { status: number; json: unknown }
  /** Server-sent events; `hold` keeps the reply open after the events until released. */
  | { events: string[]; hold?: boolean; cut?: string; flushEvery?: number };

export interface ScriptedModel {
  /** The base address to give the platform service for every provider. */
  base: string;
  calls: ModelCall[];
  queue(...steps: ModelStep[]): void;
  /** Lets a held stream finish with `events`. */
  release(events?: string[]): void;
  /** Resolves when the held reply's connection is gone. */
  heldClosed(): Promise<void>;
  close(): Promise<void>;
}

/** One chat-completions delta event. */
export const delta = (content: string) => `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content } }] })}\n\n`;

/** One messages-style text delta event. */
export const textDelta = (text: string) =>
  `event: content_block_delta\ndata: ${JSON.stringify({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text } })}\n\n`;

export const thinking = (chars: number) => `data: ${JSON.stringify({ tarsel: { thinking_chars: chars } })}\n\n`;

export const DONE = "data: [DONE]\n\n";

export async function startScriptedModel(): Promise<ScriptedModel> {
  const calls: ModelCall[] = [];
  const steps: ModelStep[] = [];
  let held: { res: ServerResponse; closed: Promise<void> } | null = null;

  const answer = (req: IncomingMessage, res: ServerResponse, raw: string) => {
    let body: Record<string, unknown> = {};
    try {
      body = JSON.parse(raw) as Record<string, unknown>;
    } catch {
      // Recorded as empty; the test looks at what it expects.
    }
    const call: ModelCall = { path: req.url ?? "", body, headers: req.headers, at: Date.now(), closedEarly: false };
    calls.push(call);
    res.on("close", () => {
      if (!res.writableFinished) call.closedEarly = true;
    });
    const step = steps.shift() ?? { status: 500, json: { error: { message: "no scripted reply" } } };
    if ("status" in step) {
      res.writeHead(step.status, { "Content-Type": "application/json" });
      res.end(JSON.stringify(step.json));
      return;
    }
    res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
    const every = step.flushEvery ?? 1;
    for (let i = 0; i < step.events.length; i += every) res.write(step.events.slice(i, i + every).join(""));
    if (step.cut !== undefined) {
      res.write(step.cut);
      // Gone mid-event: no closing chunk.
      setTimeout(() => res.socket?.destroy(), 50);
      return;
    }
    if (step.hold) {
      const closed = new Promise<void>((resolve) => res.on("close", () => resolve()));
      // Keep-alives while held, as real providers send them; they also let the service
      // notice when the app has gone away.
      const timer = setInterval(() => res.write(": keep-alive\n\n"), 200);
      res.on("close", () => clearInterval(timer));
      held = { res, closed };
      return;
    }
    res.end();
  };

  const server: Server = createServer((req, res) => {
    let raw = "";
    req.setEncoding("utf8");
    req.on("data", (piece: string) => (raw += piece));
    req.on("end", () => answer(req, res, raw));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;

  return {
    base: `http://127.0.0.1:${port}`,
    calls,
    queue: (...more) => void steps.push(...more),
    release(events = []) {
      const res = held?.res;
      held = null;
      if (!res || res.writableEnded || res.destroyed) return;
      for (const event of events) res.write(event);
      res.end();
    },
    heldClosed: () => held?.closed ?? Promise.resolve(),
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
