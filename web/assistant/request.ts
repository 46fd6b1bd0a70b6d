// The assistant request layer: one question to a model through the service's proxy, its
// reply reported piece by piece through callbacks. Returns a stop function; after a stop
// no callback fires.
import { getAuthToken, loadAuthToken } from "../platform/authToken";
import { loadOrigin } from "../platform/origin";
import { contextText, type AssistantContext } from "./context";
import type { ChatMessage } from "./history";
import {
  GENERIC_FAILURE_MESSAGE,
  MODEL_WAKING_MESSAGE,
  NOT_CONNECTED_MESSAGE,
  OSRIC_WAKING_MESSAGE,
  OUT_OF_CREDITS_MESSAGE,
  failedStatusMessage,
} from "./messages";
import type { Provider } from "./models";
import { buildPayload } from "./payload";
import { readEventStreamOffThread } from "./offThreadReader";

export const WAKE_RETRY_MS = 5_000;
export const COST_HEADER = "X-Tarsel-Credits-Cost";

export interface AssistantRequest {
  provider: Provider;
  model: string;
  messages: readonly ChatMessage[];
  context: AssistantContext;
}

export interface AssistantCallbacks {
  onToken(piece: string): void;
  onDone(): void;
  onError(message: string): void;
  onCost?(credits: number): void;
  /** The service gave the charge back (a reply the upstream broke off). */
  onRefund?(): void;
  onThinking?(chars: number): void;
}

const WAKING = new Set([502, 503, 504]);

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null;

/** The text of a single (not streamed) reply in the provider's shape; "" when none. */
export function replyText(provider: Provider, reply: unknown): string {
  if (!isObject(reply)) return "";
  const texts = (items: unknown, typed: boolean): string =>
    Array.isArray(items)
      ? items
          .filter((item) => isObject(item) && typeof item.text === "string" && (!typed || item.type === "text"))
          .map((item) => (item as { text: string }).text)
          .join("")
      : "";
  if (provider === "anthropic") return texts(reply.content, true);
  const choice = Array.isArray(reply.choices) ? reply.choices[0] : undefined;
  const content = isObject(choice) && isObject(choice.message) ? choice.message.content : undefined;
  if (typeof content === "string" && content !== "") return content;
  const candidate = Array.isArray(reply.candidates) ? reply.candidates[0] : undefined;
  const parts = isObject(candidate) && isObject(candidate.content) ? candidate.content.parts : undefined;
  return texts(parts, false);
}

/** The cost header as a number, or null when absent or not a finite number. */
export function parseCost(header: string | null): number | null {
  if (header === null || header.trim() === "") return null;
  const cost = Number(header);
  return Number.isFinite(cost) ? cost : null;
}

async function failureMessage(reply: Response, provider: Provider): Promise<string> {
  if (reply.status === 402) return OUT_OF_CREDITS_MESSAGE;
  try {
    const body: unknown = await reply.json();
    const error = isObject(body) ? body.error : undefined;
    if (typeof error === "string" && error.trim() !== "") return error.trim();
  } catch {
    // No readable error text: the status decides.
  }
  if (WAKING.has(reply.status)) return provider === "osric" ? OSRIC_WAKING_MESSAGE : MODEL_WAKING_MESSAGE;
  return failedStatusMessage(reply.status);
}

export function sendAssistantRequest(request: AssistantRequest, callbacks: AssistantCallbacks): () => void {
  const abort = new AbortController();
  let stopped = false;
  // Every callback goes through here, so a stop silences everything after it.
  const live = <A extends unknown[]>(fn: ((...args: A) => void) | undefined) =>
    (...args: A) => {
      if (!stopped) fn?.(...args);
    };
  const onToken = live(callbacks.onToken);
  const onError = live(callbacks.onError);
  const onDone = live(callbacks.onDone);
  const onCost = live(callbacks.onCost);
  const onThinking = live(callbacks.onThinking);
  const onRefund = live(callbacks.onRefund);

  const wait = (ms: number) =>
    new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, ms);
      abort.signal.addEventListener("abort", () => {
        clearTimeout(timer);
        resolve();
      });
    });

  const run = async (): Promise<void> => {
    const { provider, model } = request;
    const context = contextText(request.context);
    await loadAuthToken();
    const token = getAuthToken();
    if (token === null || token === "") {
      onError(NOT_CONNECTED_MESSAGE);
      return;
    }
    const origin = await loadOrigin();
    const body = JSON.stringify({ provider, model, payload: buildPayload(provider, model, context, request.messages) });
    const post = () =>
      fetch(`${origin}/api/proxy`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body,
        signal: abort.signal,
      });

    let reply = await post();
    if (provider === "osric" && WAKING.has(reply.status)) {
      // The house model sleeps when idle; its first call may only wake it.
      await reply.body?.cancel().catch(() => undefined);
      await wait(WAKE_RETRY_MS);
      if (stopped) return;
      reply = await post();
    }
    if (!reply.ok) {
      onError(await failureMessage(reply, provider));
      return;
    }
    const cost = parseCost(reply.headers.get(COST_HEADER));
    if (cost !== null) onCost(cost);

    if ((reply.headers.get("Content-Type") ?? "").includes("text/event-stream") && reply.body) {
      const outcome = await readEventStreamOffThread(reply.body, { onToken, onThinking, onError, onRefund });
      if (outcome !== "error") onDone();
      return;
    }
    const text = replyText(provider, await reply.json());
    if (text !== "") onToken(text);
    onDone();
  };

  run().catch((error: unknown) => {
    if (stopped || abort.signal.aborted) return;
    console.error("[assistant] request failed", error);
    onError(GENERIC_FAILURE_MESSAGE);
  });

  return () => {
    stopped = true;
    abort.abort();
  };
}
