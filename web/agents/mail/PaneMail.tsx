// Mail in the pane frame: the pane's handle with its waiting notes, and the "Message an agent…"
// popover that writes to another agent as the user.
import { useState, type KeyboardEvent, type RefObject } from "react";

import { Popover } from "../../frame/Popover";
import type { MailAgent } from "./mailAgents";
import { sendMail, useMailAgents } from "./mailRuntime";
import { USER, useMailStore } from "./mailStore";
import { isWaiting } from "./threads";
import "./mail.css";

const NO_AGENTS: readonly MailAgent[] = [];

function useOwnHandle(paneId: string): string | null {
  return useMailAgents((state) => state.agents.find((a) => a.paneId === paneId)?.handle ?? null);
}

/** The mail agents other than the pane's own. */
function useOtherAgents(paneId: string): readonly MailAgent[] {
  const agents = useMailAgents((state) => state.agents);
  const others = agents.filter((a) => a.paneId !== paneId);
  return others.length > 0 ? others : NO_AGENTS;
}

export function useCanMessageAgent(paneId: string): boolean {
  return useMailAgents((state) => state.agents.some((a) => a.paneId !== paneId));
}

export function PaneMailHandle({ paneId }: { paneId: string }) {
  const handle = useOwnHandle(paneId);
  const waiting = useMailStore((state) =>
    handle ? state.messages.filter((m) => m.to === handle && isWaiting(m)).length : 0);
  if (!handle) return null;
  return (
    <span className="hv-pane-mail">
      <span className="hv-pane-mail-handle" title="This agent's mail handle">{handle}</span>
      {waiting > 0 && (
        <span
          className="hv-pane-mail-badge"
          title={`${waiting} ${waiting === 1 ? "note" : "notes"} waiting to be delivered. See Mail.`}
          aria-label={`${waiting} notes waiting`}
        >
          {waiting}
        </span>
      )}
    </span>
  );
}

export function MessageAgentPopover(props: {
  paneId: string;
  anchorRef: RefObject<HTMLElement | null>;
  onClose(): void;
}) {
  const others = useOtherAgents(props.paneId);
  const [chosen, setChosen] = useState<string | null>(null);
  const [text, setText] = useState("");
  const recipient = others.find((a) => a.handle === chosen) ?? others[0];

  const submit = () => {
    if (!recipient || text.trim() === "") return;
    void sendMail({ from: USER, to: recipient.handle, body: text });
    props.onClose();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    submit();
  };

  let footer = "Pick who this is for.";
  if (recipient) {
    footer = recipient.live
      ? `Saved to ${recipient.handle}'s folder and handed to it now.`
      : `${recipient.handle} is not working right now. Saved to its folder and handed over when it is.`;
  }

  return (
    <Popover label="Send mail to an agent" className="hv-mail-popover" anchorRef={props.anchorRef} onClose={props.onClose}>
      <h3 className="hv-mail-popover-title">Message an agent</h3>
      {others.length === 0 ? (
        <p className="hv-mail-popover-footer">
          No other agent is running. Launch one in another pane and it will show up here.
        </p>
      ) : (
        <>
          <div className="hv-mail-recipients" role="radiogroup" aria-label="Recipient">
            {others.map((a) => (
              <button
                key={a.paneId}
                type="button"
                role="radio"
                aria-checked={a === recipient}
                className="hv-mail-recipient"
                onClick={() => setChosen(a.handle)}
              >
                <span className="hv-mail-dot" data-color={a.color} aria-hidden="true" />
                {a.handle}
              </button>
            ))}
          </div>
          <textarea
            className="hv-mail-field"
            rows={3}
            autoFocus
            value={text}
            placeholder={recipient ? `Tell ${recipient.handle} what you need…` : "Your message"}
            aria-label="Your message"
            onChange={(event) => setText(event.target.value)}
            onKeyDown={onKeyDown}
          />
          <p className="hv-mail-popover-footer">{footer}</p>
        </>
      )}
    </Popover>
  );
}
