// One pane's agent on the second step: quick picks, then name, command and first prompt.
import { SquareTerminal } from "lucide-react";
import { useId, type Dispatch } from "react";

import { agentDisplayName, QUICK_PICK_CLIS } from "../agents/agentConfig";
import type { AgentEntry } from "../workspace/records";
import { matchingQuickPick, type AgentField, type WizardAction } from "./wizardState";
import "./wizard.css";

const TEXT_FIELDS: readonly {
  field: "name" | "cliCommand";
  placeholder: string;
  label: string;
  mono?: boolean;
}[] = [
  { field: "name", placeholder: "Agent name (e.g. Claude Code)", label: "Agent name" },
  {
    field: "cliCommand",
    placeholder: "CLI command (e.g. claude)",
    label: "CLI command",
    mono: true,
  },
];

interface PaneAgentCardProps {
  /** 0-based. */
  pane: number;
  entry: AgentEntry | undefined;
  dispatch: Dispatch<WizardAction>;
}

export function PaneAgentCard({ pane, entry, dispatch }: PaneAgentCardProps) {
  const headingId = useId();
  const picked = matchingQuickPick(entry);
  const edit = (field: AgentField) => (event: { target: { value: string } }) =>
    dispatch({ type: "editAgent", pane, field, value: event.target.value });
  return (
    <section
      className="hv-wiz-card hv-plate hv-rise-in"
      style={{ animationDelay: `${Math.min(pane, 8) * 30}ms` }}
      aria-labelledby={headingId}
    >
      <header className="hv-wiz-card-header">
        <SquareTerminal size={14} strokeWidth={1.75} aria-hidden="true" />
        <h2 id={headingId}>Pane {pane + 1}</h2>
      </header>
      <div className="hv-wiz-picks">
        {QUICK_PICK_CLIS.map((command) => (
          <button
            key={command}
            type="button"
            className={`hv-wiz-pick hv-press${command === picked ? " hv-wiz-pick-active" : ""}`}
            aria-pressed={command === picked}
            title={agentDisplayName(command)}
            onClick={() => dispatch({ type: "quickPick", pane, command })}
          >
            {command}
          </button>
        ))}
      </div>
      {TEXT_FIELDS.map(({ field, placeholder, label, mono }) => (
        <input
          key={field}
          className={`hv-wiz-input${mono ? " hv-wiz-input-mono" : ""}`}
          type="text"
          value={entry?.[field] ?? ""}
          placeholder={placeholder}
          aria-label={label}
          spellCheck={false}
          autoCapitalize="off"
          onChange={edit(field)}
        />
      ))}
      <textarea
        className="hv-wiz-input hv-wiz-prompt"
        rows={2}
        value={entry?.initialPrompt ?? ""}
        placeholder="Initial prompt / task (optional)"
        aria-label="Initial prompt"
        onChange={edit("initialPrompt")}
      />
    </section>
  );
}
