// The house-model chat: a conversation with Osric, free on every plan, with an answer
// pace, the model's thinking progress and a note when a cold start makes it slow.
import { LoaderCircle, Sword } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import { useIsConnected } from "../platform/useAccount";
import { ChatInput } from "./AssistantPanel";
import { historyWith, type ChatMessage } from "./history";
import { withPace, type Pace } from "./pace";
import { StreamedText } from "./StreamedText";
import { useReplyStream } from "./useReplyStream";
import "./assistant.css";

export const SLOW_REPLY_MS = 8_000;

export const OSRIC_NOT_CONNECTED =
  "⚠ Not connected. Sign in under Settings → Platform Connection to chat with Osric.";

const PACE_HINTS: Record<Pace, string> = {
  fast: "Quick answers. He skips the deliberation.",
  deep: "He thinks it through before answering.",
};

export interface OsricMessage {
  id: number;
  role: "user" | "assistant";
  text: string;
  pending: boolean;
  error: boolean;
}

/** What a reply still waiting for its first text says. */
export function waitingText(slow: boolean, thinkingChars: number): string {
  if (thinkingChars > 0) return `Thinking it through… ${thinkingChars.toLocaleString()} characters so far.`;
  if (slow) return "He is on it: thinking, searching the web, or waking after idle. Give him a minute.";
  return "Thinking…";
}

function OsricIcon({ size }: { size: number }) {
  return <Sword size={size} strokeWidth={1.5} aria-hidden="true" />;
}

export function OsricPanel() {
  const connected = useIsConnected();
  const [messages, setMessages] = useState<OsricMessage[]>([]);
  const [input, setInput] = useState("");
  const [busy, setBusy] = useState(false);
  const [slow, setSlow] = useState(false);
  const [thinking, setThinking] = useState(0);
  const [pace, setPace] = useState<Pace>("deep");
  const nextId = useRef(1);
  const messagesNow = useRef(messages);
  messagesNow.current = messages;
  const slowTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const reply = useReplyStream();
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const list = listRef.current;
    if (list) list.scrollTop = list.scrollHeight;
  }, [messages]);

  const cancelSlow = () => {
    if (slowTimer.current !== null) clearTimeout(slowTimer.current);
    slowTimer.current = null;
    setSlow(false);
  };
  useEffect(() => () => {
    if (slowTimer.current !== null) clearTimeout(slowTimer.current);
  }, []);

  const update = (id: number, change: (message: OsricMessage) => OsricMessage) =>
    setMessages((list) => list.map((message) => (message.id === id ? change(message) : message)));

  const settle = () => {
    cancelSlow();
    setBusy(false);
    setThinking(0);
  };

  const send = () => {
    const text = input.trim();
    if (text === "" || busy) return;
    if (!connected) {
      setMessages((list) => [...list, { id: nextId.current++, role: "assistant", text: OSRIC_NOT_CONNECTED, pending: false, error: false }]);
      return;
    }
    setInput("");
    const earlier: ChatMessage[] = messagesNow.current
      .filter((message) => message.text !== "" && !message.error)
      .map((message) => ({ role: message.role, content: message.text }));
    const history = historyWith(earlier, withPace(text, pace));
    const replyId = nextId.current + 1;
    setMessages((list) => [
      ...list,
      { id: nextId.current, role: "user", text, pending: false, error: false },
      { id: replyId, role: "assistant", text: "", pending: true, error: false },
    ]);
    nextId.current += 2;
    setBusy(true);
    setThinking(0);
    cancelSlow();
    slowTimer.current = setTimeout(() => setSlow(true), SLOW_REPLY_MS);
    reply.start(
      { provider: "osric", model: "osric", messages: history, context: {} },
      {
        onText: (piece) => update(replyId, (message) => ({ ...message, text: message.text + piece })),
        onThinking: setThinking,
        onDone: () => {
          update(replyId, (message) => ({ ...message, pending: false }));
          settle();
        },
        onError: (error) => {
          update(replyId, (message) => ({ ...message, text: error, error: true, pending: false }));
          settle();
        },
      },
    );
  };

  const stop = () => {
    reply.stop();
    cancelSlow();
    setBusy(false);
    setMessages((list) =>
      list
        .filter((message) => !(message.pending && message.text === ""))
        .map((message) => (message.pending ? { ...message, pending: false } : message)),
    );
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };

  return (
    <div className="hv-osric hv-fade-in">
      <header className="hv-osric-header">
        <OsricIcon size={15} />
        <span className="hv-assistant-title">Osric</span>
        <span className="hv-osric-chip">House model, free on every plan</span>
      </header>
      <div ref={listRef} className="hv-osric-list hv-scroll-thin" aria-label="Conversation with Osric" role="log">
        {messages.length === 0 ? (
          <div className="hv-osric-empty">
            <OsricIcon size={28} />
            <p className="hv-assistant-standby-title">Chat with Osric</p>
            <p>The Tarsel house model. No credits spent, on any plan.</p>
            <p>First reply after a quiet spell can take up to a minute while the model wakes.</p>
            {!connected && <p className="hv-assistant-hint">Connect to Tarsel in Settings to start chatting.</p>}
          </div>
        ) : (
          messages.map((message) => (
            <Bubble key={message.id} message={message} slow={slow} thinking={thinking} />
          ))
        )}
      </div>
      <footer className="hv-osric-footer">
        <div className="hv-osric-pace">
          <div className="hv-osric-pace-group" role="group" aria-label="Answer pace">
            {(["fast", "deep"] as const).map((choice) => (
              <button
                key={choice}
                type="button"
                className={`hv-osric-pace-button${pace === choice ? " hv-osric-pace-chosen" : ""}`}
                aria-pressed={pace === choice}
                onClick={() => setPace(choice)}
              >
                {choice === "fast" ? "Fast" : "Deep"}
              </button>
            ))}
          </div>
          <span className="hv-osric-hint">{PACE_HINTS[pace]}</span>
        </div>
        <p className="hv-osric-disclaimer">Osric can be wrong. Check anything that matters.</p>
        <ChatInput
          value={input}
          placeholder={connected ? "Message Osric…" : "Connect in Settings to chat…"}
          busy={busy}
          onChange={setInput}
          onKeyDown={onKeyDown}
          onSend={send}
          onStop={stop}
        />
      </footer>
    </div>
  );
}

function Bubble({ message, slow, thinking }: { message: OsricMessage; slow: boolean; thinking: number }) {
  const mine = message.role === "user";
  return (
    <div
      className={`hv-osric-message ${mine ? "hv-osric-mine" : "hv-osric-his"}${message.error ? " hv-osric-error" : ""}`}
      data-pending={message.pending || undefined}
    >
      {!mine && (
        <span className="hv-osric-label">
          <OsricIcon size={11} /> Osric
        </span>
      )}
      <div className="hv-osric-bubble">
        {message.pending && message.text === "" ? (
          <span className="hv-osric-waiting">
            <LoaderCircle className="hv-chat-spin" size={12} aria-hidden="true" /> {waitingText(slow, thinking)}
          </span>
        ) : (
          <StreamedText
            text={message.text}
            trail={message.pending && <LoaderCircle className="hv-chat-spin hv-chat-spin-small" size={10} aria-label="Reply arriving" />}
          />
        )}
      </div>
    </div>
  );
}
