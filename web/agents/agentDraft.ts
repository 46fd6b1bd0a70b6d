// What the agent editor accepts, and the texts that say why Save is not yet allowed.

export const SYSTEM_PROMPT_MAX = 100_000;
export const DEFAULT_CLI_COMMAND = "claude";

export interface AgentDraft {
  name: string;
  cliCommand: string;
  systemPrompt: string;
}

export interface DraftCheck {
  valid: boolean;
  /** Shown under the form while it cannot be saved; null when it can. */
  hint: string | null;
  /** Tooltip of the Save button. */
  saveTitle: string;
}

export function checkDraft(draft: AgentDraft): DraftCheck {
  const hasName = draft.name.trim() !== "";
  const hasPrompt = draft.systemPrompt.trim() !== "";
  if (hasName && hasPrompt) return { valid: true, hint: null, saveTitle: "Save this agent" };
  if (!hasName && !hasPrompt) {
    return {
      valid: false,
      hint: "A name and a system prompt are required",
      saveTitle: "Add a name and a system prompt to save",
    };
  }
  if (hasName) {
    return {
      valid: false,
      hint: "A system prompt is required",
      saveTitle: "Add a system prompt to save — the platform rejects an empty one",
    };
  }
  return { valid: false, hint: "A name is required", saveTitle: "Add a name to save" };
}

/** The fields as saved: name and command trimmed (blank command → claude), prompt as typed. */
export function normaliseDraft(draft: AgentDraft): AgentDraft {
  return {
    name: draft.name.trim(),
    cliCommand: draft.cliCommand.trim() || DEFAULT_CLI_COMMAND,
    systemPrompt: draft.systemPrompt.slice(0, SYSTEM_PROMPT_MAX),
  };
}
