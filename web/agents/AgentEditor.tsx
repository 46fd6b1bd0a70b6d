// The form that creates or edits one agent definition.
import { useId, useState } from "react";

import { QUICK_PICK_CLIS } from "./agentConfig";
import { checkDraft, DEFAULT_CLI_COMMAND, SYSTEM_PROMPT_MAX, type AgentDraft } from "./agentDraft";
import type { AgentDefinition } from "./agentsStore";

interface AgentEditorProps {
  /** The definition being edited; absent for a new one. */
  agent?: AgentDefinition;
  onSave(draft: AgentDraft): void;
  onCancel(): void;
}

export function AgentEditor({ agent, onSave, onCancel }: AgentEditorProps) {
  const [draft, setDraft] = useState<AgentDraft>(() => ({
    name: agent?.name ?? "",
    cliCommand: agent?.cliCommand ?? DEFAULT_CLI_COMMAND,
    systemPrompt: agent?.systemPrompt ?? "",
  }));
  const check = checkDraft(draft);
  const edit = (patch: Partial<AgentDraft>) => setDraft((current) => ({ ...current, ...patch }));
  const command = draft.cliCommand.trim();
  const cliLabel = useId();

  return (
    <form
      className="hv-agent-editor"
      aria-label={agent ? "Edit agent" : "New agent"}
      onSubmit={(event) => {
        event.preventDefault();
        if (check.valid) onSave(draft);
      }}
    >
      <h3 className="hv-agents-heading">{agent ? "Edit agent" : "New agent"}</h3>
      <label className="hv-agent-field">
        <span>Name</span>
        <input value={draft.name} onChange={(event) => edit({ name: event.target.value })} />
      </label>
      <div className="hv-agent-field">
        <span id={cliLabel}>CLI command</span>
        <div className="hv-agent-cli" role="group" aria-labelledby={cliLabel}>
          {QUICK_PICK_CLIS.map((cli) => (
            <button
              key={cli}
              type="button"
              className={`hv-agent-chip${cli === command ? " hv-agent-chip-on" : ""}`}
              aria-pressed={cli === command}
              onClick={() => edit({ cliCommand: cli })}
            >
              {cli}
            </button>
          ))}
          <input
            aria-label="CLI command"
            value={draft.cliCommand}
            placeholder={DEFAULT_CLI_COMMAND}
            onChange={(event) => edit({ cliCommand: event.target.value })}
          />
        </div>
      </div>
      <label className="hv-agent-field">
        <span>{`System prompt (${draft.systemPrompt.length}/${SYSTEM_PROMPT_MAX})`}</span>
        <textarea
          rows={8}
          maxLength={SYSTEM_PROMPT_MAX}
          value={draft.systemPrompt}
          onChange={(event) => edit({ systemPrompt: event.target.value.slice(0, SYSTEM_PROMPT_MAX) })}
        />
      </label>
      {check.hint && <p className="hv-agent-hint">{check.hint}</p>}
      <div className="hv-agent-actions">
        <button type="button" className="hv-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="hv-button" disabled={!check.valid} title={check.saveTitle}>
          Save
        </button>
      </div>
    </form>
  );
}
