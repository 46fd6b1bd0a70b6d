// The Mail centre panel: conversations between the user and the agents, and between agents,
// with what waits and why, the loop guard, the pause switch and a composer.
import { Mail } from "lucide-react";
import { useEffect, useMemo, useState, type KeyboardEvent } from "react";

import { isPaneWorking } from "../../workspace/blocks/status";
import { usePaneBlocks } from "../../workspace/paneBlocks";
import { guardCount } from "./delivery";
import type { MailAgent } from "./mailAgents";
import { releaseMailThread, sendMail, setMailPaused, mailDeps, useMailAgents } from "./mailRuntime";
import { USER, useMailStore, type MailMessage } from "./mailStore";
import { relativeTime, windowMinutes } from "./mailText";
import { bySender, isWaiting, threadsOf, type Thread } from "./threads";
import "./mail.css";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
const firstLine = (text: string) => text.split("\n")[0] ?? "";
const lastFolder = (path: string) => path.split(/[/\\]/).filter(Boolean).pop() ?? path;

/** The clock the relative times read; ticks while the panel is open. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 15_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function useWorking(agent: MailAgent | undefined): boolean {
  return usePaneBlocks((state) => (agent ? isPaneWorking(state.byPane[agent.paneId] ?? []) : false));
}

function HandleChip({ handle, agent }: { handle: string; agent: MailAgent | undefined }) {
  const working = useWorking(agent);
  return (
    <span className="hv-mail-chip">
      <span className="hv-mail-dot" data-color={handle === USER ? "you" : (agent?.color ?? "gone")} aria-hidden="true" />
      <span className="hv-mail-handle">{handle}</span>
      {agent && (
        <span
          className="hv-mail-status-dot"
          data-working={working}
          title={`${agent.name} is ${working ? "working" : "idle"}`}
        />
      )}
    </span>
  );
}

function SideStatus({ handle, agent }: { handle: string; agent: MailAgent | undefined }) {
  const working = useWorking(agent);
  if (handle === USER) return <HandleChip handle={handle} agent={undefined} />;
  return (
    <span className="hv-mail-side">
      <HandleChip handle={handle} agent={agent} />
      <span className="hv-mail-side-text">
        {agent ? `${working ? "working" : "idle"} · ${lastFolder(agent.cwd)}` : "gone from the grid"}
      </span>
    </span>
  );
}

function GuardMeter({ thread, now }: { thread: Thread; now: number }) {
  const { cap, windowMs } = mailDeps.guard;
  const messages = useMailStore((state) => state.messages);
  const count = guardCount(messages, thread.a, thread.b, { guard: mailDeps.guard, now: () => now });
  const minutes = windowMinutes(windowMs);
  return (
    <span
      className="hv-mail-guard"
      data-tripped={count >= cap}
      title={`${count} of ${cap} agent notes used in the last ${minutes} minutes`}
    >
      <span>{`${Math.min(count, cap)} of ${cap} notes`}</span>
      <span className="hv-mail-guard-cells" role="meter" aria-label="Loop guard" aria-valuemin={0}
        aria-valuemax={cap} aria-valuenow={Math.min(count, cap)}>
        {Array.from({ length: cap }, (_, i) => (
          <span key={i} className="hv-mail-guard-cell" data-filled={i < count} />
        ))}
      </span>
    </span>
  );
}

function waitingLine(m: MailMessage): string | null {
  if (m.status === "paused") return "Paused, waiting for you";
  if (m.status === "held") return m.note ?? "Waiting for the agent to be working";
  if (m.status === "unroutable") return m.note ?? "No agent has this name";
  return null;
}

function Banner({ thread }: { thread: Thread }) {
  const paused = useMailStore((state) => state.paused);
  const { cap, windowMs } = mailDeps.guard;
  const waiting = thread.messages.filter(isWaiting);
  if (waiting.length === 0) return null;
  const pausedCount = waiting.filter((m) => m.status === "paused").length;
  let text: string;
  if (pausedCount > 0 && paused) {
    text = "Agent mail is paused. Unpause above, or deliver this thread's waiting mail now.";
  } else if (pausedCount > 0) {
    text = `These two traded ${cap} notes in ${windowMinutes(windowMs)} minutes, so the rest is waiting for you.`;
  } else {
    text = `${waiting.length === 1 ? "One note is" : `${waiting.length} notes are`} waiting for an agent that is not working right now.`;
  }
  return (
    <div className="hv-mail-banner" role="status">
      <span>{text}</span>
      {pausedCount > 0 && (
        <button type="button" className="hv-button" onClick={() => releaseMailThread(thread.key)}>
          {`Deliver ${pausedCount === 1 ? "it" : `${pausedCount} notes`} now`}
        </button>
      )}
    </div>
  );
}

function Composer({ target, agent }: { target: string; agent: MailAgent | undefined }) {
  const [text, setText] = useState("");
  const gone = agent === undefined;
  const submit = () => {
    if (gone || text.trim() === "") return;
    void sendMail({ from: USER, to: target, body: text });
    setText("");
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    submit();
  };
  return (
    <div className="hv-mail-composer">
      <textarea
        className="hv-mail-field"
        rows={2}
        value={text}
        disabled={gone}
        aria-label={`Write to ${target}`}
        placeholder={gone ? `${target} is no longer in the grid` : `Write to ${target}…`}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <button type="button" className="hv-button" title="Send (Enter)" disabled={gone || text.trim() === ""}
        onClick={submit}>
        Send
      </button>
    </div>
  );
}

function ThreadView({ thread, agents, now }: { thread: Thread; agents: readonly MailAgent[]; now: number }) {
  const agentOf = (handle: string) => agents.find((a) => a.handle === handle);
  const withUser = thread.a === USER || thread.b === USER;
  const target = withUser ? (thread.a === USER ? thread.b : thread.a) : thread.a;
  const onRight = (from: string) => (withUser ? from === USER : from === thread.b);
  return (
    <section className="hv-mail-thread" aria-label={`Conversation between ${thread.a} and ${thread.b}`}>
      <header className="hv-mail-thread-head">
        <SideStatus handle={thread.a} agent={agentOf(thread.a)} />
        <SideStatus handle={thread.b} agent={agentOf(thread.b)} />
        <span className="hv-mail-spacer" />
        {!withUser && <GuardMeter thread={thread} now={now} />}
      </header>
      <Banner thread={thread} />
      <ol className="hv-mail-messages">
        {bySender(thread.messages).map((run) => (
          <li key={run[0]!.id} className="hv-mail-run" data-side={onRight(run[0]!.from) ? "right" : "left"}>
            <span className="hv-mail-run-head">
              {run[0]!.from} · {relativeTime(run[0]!.at, now)}
            </span>
            {run.map((m) => {
              const line = waitingLine(m);
              return (
                <div key={m.id} className="hv-mail-note" data-status={m.status} data-waiting={line !== null}>
                  <p className="hv-mail-note-body">{m.body}</p>
                  {line && <p className="hv-mail-note-why">{line}</p>}
                </div>
              );
            })}
          </li>
        ))}
      </ol>
      <Composer key={thread.key} target={target} agent={agentOf(target)} />
    </section>
  );
}

function ThreadList(props: {
  threads: readonly Thread[];
  selected: string;
  agents: readonly MailAgent[];
  now: number;
  onSelect(key: string): void;
}) {
  const agentOf = (handle: string) => props.agents.find((a) => a.handle === handle);
  return (
    <ul className="hv-mail-threads" aria-label="Threads">
      {props.threads.map((t) => (
        <li key={t.key}>
          <button
            type="button"
            className="hv-mail-thread-entry"
            aria-label={`Thread between ${t.a} and ${t.b}`}
            aria-current={t.key === props.selected}
            onClick={() => props.onSelect(t.key)}
          >
            <span className="hv-mail-entry-head">
              <HandleChip handle={t.a} agent={agentOf(t.a)} />
              <HandleChip handle={t.b} agent={agentOf(t.b)} />
              <span className="hv-mail-spacer" />
              <span className="hv-mail-time">{relativeTime(t.last.at, props.now)}</span>
            </span>
            <span className="hv-mail-entry-last">
              <span className="hv-mail-entry-from">{t.last.from}</span> {firstLine(t.last.body)}
            </span>
            {t.waiting > 0 && (
              <span className="hv-mail-waiting" title="Waiting to be delivered">
                {t.waiting}
              </span>
            )}
          </button>
        </li>
      ))}
    </ul>
  );
}

export function MailPanel() {
  const messages = useMailStore((state) => state.messages);
  const paused = useMailStore((state) => state.paused);
  const agents = useMailAgents((state) => state.agents);
  const now = useNow();
  const threads = useMemo(() => threadsOf(messages), [messages]);
  const [chosen, setChosen] = useState<string | null>(null);
  const selected = threads.find((t) => t.key === chosen) ?? threads[0];
  const waiting = messages.filter(isWaiting).length;
  const { cap, windowMs } = mailDeps.guard;

  return (
    <section className="hv-mail hv-rise-in" aria-label="Mail">
      <header className="hv-mail-header">
        <Mail size={16} strokeWidth={1.6} aria-hidden="true" />
        <h2 className="hv-mail-title">Mail</h2>
        <span className="hv-mail-count">
          {plural(messages.length, "message")}
          {waiting > 0 && ` · ${waiting} waiting`}
        </span>
        <span className="hv-mail-spacer" />
        <span className="hv-mail-cap" title="Past this, agents wait for you before they keep going">
          {`Agents may trade ${cap} notes per ${windowMinutes(windowMs)} min`}
        </span>
        <label className="hv-mail-switch">
          <input
            type="checkbox"
            role="switch"
            aria-label="Pause agent-to-agent mail"
            checked={paused}
            onChange={(event) => setMailPaused(event.target.checked)}
          />
          <span>{paused ? "Paused" : "Pause"}</span>
        </label>
      </header>
      {selected ? (
        <div className="hv-mail-body">
          <ThreadList threads={threads} selected={selected.key} agents={agents} now={now} onSelect={setChosen} />
          <ThreadView thread={selected} agents={agents} now={now} />
        </div>
      ) : (
        <div className="hv-mail-empty">
          <Mail className="hv-empty-icon" size={36} strokeWidth={1.1} aria-hidden="true" />
          <h3>No mail yet</h3>
          <p>
            Open a pane's … menu and pick Message… to write to an agent. Agents reply by leaving a file
            in .tarsel/mail/outbox.
          </p>
        </div>
      )}
    </section>
  );
}
