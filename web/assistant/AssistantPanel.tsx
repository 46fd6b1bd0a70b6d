// The assistant chat: pick a model, ask about the focused terminal, read the reply as it
// streams, with what it cost. Shown in the right rail and in thread panes; the log lives
// as long as the panel.
import { LoaderCircle, SendHorizontal, Sparkles, Square } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import { refreshAccountInfo } from "../platform/accountInfo";
import { useIsConnected } from "../platform/useAccount";
import type { AssistantContext } from "./context";
import { CopyButton } from "./CopyButton";
import { historyWith, type ChatMessage } from "./history";
import { MODELS, loadChosenModelId, modelById, saveChosenModelId } from "./models";
import { StreamedText } from "./StreamedText";
import { focusedTerminalContext, watchTerminalContext } from "./terminalContext";
import { useReplyStream } from "./useReplyStream";
import "./assistant.css";

export const NOT_CONNECTED_ENTRY =
  "⚠ Not connected. Sign in under Settings → Platform Connection to use the Assistant.";

const TASK_CHIPS = ["Analyze", "Extract", "Verify", "Synthesize"] as const;

export interface LogEntry {
  n: number;
  from: "You" | "Tarsel" | "Osric";
  text: string;
  streaming: boolean;
  error: boolean;
  cost?: number;
}

/** The usable turns of the log, as the model receives them. */
export function logTurns(entries: readonly LogEntry[]): ChatMessage[] {
  return entries
    .filter((entry) => entry.text !== "" && !entry.error)
    .map((entry) => ({ role: entry.from === "You" ? "user" : "assistant", content: entry.text }));
}

export interface AssistantPanelProps {
  /** Called at every send; by default the focused terminal's blocks. */
  contextProvider?: () => AssistantContext;
}

export function AssistantPanel({ contextProvider = focusedTerminalContext }: AssistantPanelProps) {
  const connected = useIsConnected();
  const [active, setActive] = useState(false);
  useEffect(() => watchTerminalContext(), []);
  if (!active) {
    return (
      <div className="hv-assistant-standby hv-fade-in">
        <Sparkles className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
        <p className="hv-assistant-standby-title">Tarsel Assistant</p>
        <p>Standby. Tap to activate.</p>
        <button type="button" className="hv-button" onClick={() => setActive(true)}>
          Activate
        </button>
        {!connected && (
          <p className="hv-assistant-hint">
            Connect to Tarsel in Settings to enable AI replies (uses credits or your BYOK key).
          </p>
        )}
      </div>
    );
  }
  return <ActiveAssistant connected={connected} contextProvider={contextProvider} />;
}

function ActiveAssistant({ connected, contextProvider }: { connected: boolean; contextProvider: () => AssistantContext }) {
  const [modelId, setModelId] = useState(loadChosenModelId);
  const [chips, setChips] = useState<Record<string, boolean>>({});
  const [entries, setEntries] = useState<LogEntry[]>([]);
  const [input, setInput] = useState("");
  const [busy, setBusy] = useState(false);
  const next = useRef(1);
  const entriesNow = useRef(entries);
  entriesNow.current = entries;
  const reply = useReplyStream();
  const logRef = useRef<HTMLOListElement>(null);

  useEffect(() => {
    const log = logRef.current;
    if (log) log.scrollTop = log.scrollHeight;
  }, [entries]);

  const update = (n: number, change: (entry: LogEntry) => LogEntry) =>
    setEntries((list) => list.map((entry) => (entry.n === n ? change(entry) : entry)));

  const chooseModel = (id: string) => {
    setModelId(id);
    saveChosenModelId(id);
  };

  const send = () => {
    const text = input.trim();
    if (text === "" || busy) return;
    if (!connected) {
      setEntries((list) => [...list, { n: next.current++, from: "Tarsel", text: NOT_CONNECTED_ENTRY, streaming: false, error: true }]);
      return;
    }
    setInput("");
    const model = modelById(modelId);
    const userEntry: LogEntry = { n: next.current++, from: "You", text, streaming: false, error: false };
    const replyN = next.current++;
    const from = model.provider === "osric" ? "Osric" : "Tarsel";
    const messages = historyWith(logTurns(entriesNow.current), text);
    setEntries((list) => [...list, userEntry, { n: replyN, from, text: "", streaming: true, error: false }]);
    setBusy(true);
    reply.start(
      { provider: model.provider, model: model.id, messages, context: contextProvider() },
      {
        onText: (piece) => update(replyN, (entry) => ({ ...entry, text: entry.text + piece })),
        onDone: () => {
          update(replyN, (entry) => ({ ...entry, streaming: false }));
          setBusy(false);
        },
        onError: (message) => {
          update(replyN, (entry) => ({ ...entry, text: `⚠ ${message}`, error: true, streaming: false }));
          setBusy(false);
        },
        onCost: (cost) => {
          update(replyN, (entry) => ({ ...entry, cost }));
          void refreshAccountInfo();
        },
        onRefund: () => {
          update(replyN, (entry) => ({ ...entry, cost: undefined }));
          void refreshAccountInfo();
        },
      },
    );
  };

  const stop = () => {
    reply.stop();
    setEntries((list) =>
      list
        .filter((entry) => !(entry.streaming && entry.text === ""))
        .map((entry) => (entry.streaming ? { ...entry, streaming: false } : entry)),
    );
    setBusy(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send();
  };

  return (
    <div className="hv-assistant hv-fade-in">
      <header className="hv-assistant-header">
        <Sparkles size={14} strokeWidth={1.8} aria-hidden="true" />
        <span className="hv-assistant-title">Assistant</span>
        <select
          className="hv-assistant-model"
          title="AI model"
          aria-label="AI model"
          value={modelById(modelId).id}
          onChange={(event) => chooseModel(event.target.value)}
        >
          {MODELS.map((row) => (
            <option key={row.id} value={row.id}>
              {row.label}
            </option>
          ))}
        </select>
      </header>
      <div className="hv-assistant-tasks" role="group" aria-label="Tasks">
        <span className="hv-assistant-caption">Tasks</span>
        {TASK_CHIPS.map((chip) => (
          <button
            key={chip}
            type="button"
            className={`hv-assistant-chip${chips[chip] ? " hv-assistant-chip-done" : ""}`}
            aria-pressed={chips[chip] === true}
            onClick={() => setChips((state) => ({ ...state, [chip]: !state[chip] }))}
          >
            {chip}
          </button>
        ))}
      </div>
      <p className="hv-assistant-caption">Transmission log</p>
      <ol ref={logRef} className="hv-assistant-log hv-scroll-thin" aria-label="Transmission log">
        {entries.length === 0 && (
          <li className="hv-assistant-empty">Ask about the focused terminal, the codebase, or what to do next.</li>
        )}
        {entries.map((entry) => (
          <LogLine key={entry.n} entry={entry} />
        ))}
      </ol>
      <ChatInput
        value={input}
        placeholder={connected ? "Message Tarsel…" : "Connect in Settings to chat…"}
        busy={busy}
        onChange={setInput}
        onKeyDown={onKeyDown}
        onSend={send}
        onStop={stop}
      />
    </div>
  );
}

function CostBadge({ cost }: { cost: number }) {
  return cost === 0 ? (
    <span className="hv-chat-badge" title="No credits used (BYOK key)">
      BYOK
    </span>
  ) : (
    <span className="hv-chat-badge" title="Credits charged">
      {cost} cr
    </span>
  );
}

function LogLine({ entry }: { entry: LogEntry }) {
  const lead = (
    <>
      <span className="hv-assistant-n">{entry.n}.</span>{" "}
      <span className={`hv-assistant-from${entry.from === "You" ? " hv-assistant-from-you" : ""}`}>{entry.from}:</span>{" "}
    </>
  );
  const trail = (
    <>
      {entry.streaming && <LoaderCircle className="hv-chat-spin" size={12} aria-label="Reply arriving" />}
      {!entry.streaming && entry.cost !== undefined && <CostBadge cost={entry.cost} />}
      {!entry.streaming && entry.text !== "" && <CopyButton text={entry.text} />}
    </>
  );
  return (
    <li
      className={`hv-assistant-entry${entry.error ? " hv-assistant-entry-error" : ""}`}
      data-streaming={entry.streaming || undefined}
    >
      <StreamedText text={entry.text} lead={lead} trail={trail} />
    </li>
  );
}

export interface ChatInputProps {
  value: string;
  placeholder: string;
  busy: boolean;
  onChange(value: string): void;
  onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>): void;
  onSend(): void;
  onStop(): void;
}

export function ChatInput(props: ChatInputProps) {
  return (
    <div className="hv-chat-input">
      <textarea
        rows={2}
        value={props.value}
        placeholder={props.placeholder}
        aria-label={props.placeholder}
        onChange={(event) => props.onChange(event.target.value)}
        onKeyDown={props.onKeyDown}
      />
      {props.busy ? (
        <button type="button" className="hv-chat-send" aria-label="Stop" title="Stop" onClick={props.onStop}>
          <Square size={13} aria-hidden="true" />
        </button>
      ) : (
        <button
          type="button"
          className="hv-chat-send"
          aria-label="Send"
          title="Send"
          disabled={props.value.trim() === ""}
          onClick={props.onSend}
        >
          <SendHorizontal size={13} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}
