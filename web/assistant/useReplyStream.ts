// One reply at a time for a chat panel: sends through the request layer, draws streamed
// pieces once per frame, and stops the request when asked or when the panel goes away.
import { useCallback, useEffect, useRef } from "react";

import { createPieceBatcher, type PieceBatcher } from "./pieceBatcher";
import { sendAssistantRequest, type AssistantRequest } from "./request";

export interface ReplyHandlers {
  /** Text that arrived since the last call, at most once per frame. */
  onText(text: string): void;
  onDone(): void;
  onError(message: string): void;
  onCost?(credits: number): void;
  onRefund?(): void;
  onThinking?(chars: number): void;
}

export interface ReplyStream {
  start(request: AssistantRequest, handlers: ReplyHandlers): void;
  /** Draws what arrived, then aborts; no handler runs afterwards. */
  stop(): void;
}

export function useReplyStream(): ReplyStream {
  const current = useRef<{ stop: () => void; batcher: PieceBatcher } | null>(null);

  const stop = useCallback(() => {
    const running = current.current;
    current.current = null;
    if (!running) return;
    running.stop();
    running.batcher.flush();
  }, []);

  const start = useCallback(
    (request: AssistantRequest, handlers: ReplyHandlers) => {
      stop();
      const batcher = createPieceBatcher(handlers.onText);
      const finish = () => {
        batcher.flush();
        current.current = null;
      };
      const stopRequest = sendAssistantRequest(request, {
        onToken: (piece) => batcher.push(piece),
        onDone: () => {
          finish();
          handlers.onDone();
        },
        onError: (message) => {
          finish();
          handlers.onError(message);
        },
        onCost: handlers.onCost,
        onRefund: handlers.onRefund,
        onThinking: handlers.onThinking,
      });
      current.current = { stop: stopRequest, batcher };
    },
    [stop],
  );

  // Closing the panel ends its request; nothing is drawn into a panel that is gone.
  useEffect(
    () => () => {
      current.current?.stop();
      current.current?.batcher.cancel();
      current.current = null;
    },
    [],
  );

  return { start, stop };
}
