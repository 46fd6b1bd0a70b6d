// The modal editor of one task: its fields, and starting an agent on it.
import { X } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { useAgentsStore, visibleAgents } from "../agents/agentsStore";
import { errorMessage } from "../foundation/ipc";
import { DialogBackdrop } from "../frame/DialogBackdrop";
import { COLUMNS, taskAgentConfig } from "./board";
import { sendToTerminal, startInWorktree } from "./taskLaunch";
import { MAX_KNOWLEDGE, type Task, type TaskStatus } from "./taskRecords";
import { useTasksStore } from "./tasksStore";

export const DELETE_CONFIRM_MS = 3000;
const NEED_INSTRUCTIONS = "Type instructions first";

interface Draft {
  instructions: string;
  knowledge: string;
  status: TaskStatus;
  agentId: string;
}

const draftOf = (task: Task): Draft => ({
  instructions: task.instructions,
  knowledge: task.taskKnowledge ?? "",
  status: task.status,
  agentId: task.agentId ?? "",
});

const sameDraft = (a: Draft, b: Draft) =>
  a.instructions === b.instructions && a.knowledge === b.knowledge && a.status === b.status && a.agentId === b.agentId;

/** The task fields the editor stores, optional ones left out when empty. */
const fieldsOf = (draft: Draft) => ({
  instructions: draft.instructions,
  taskKnowledge: draft.knowledge === "" ? undefined : draft.knowledge,
  agentId: draft.agentId === "" ? undefined : draft.agentId,
});

export function TaskEditor({ task, onClose }: { task: Task; onClose: () => void }) {
  const [draft, setDraft] = useState(() => draftOf(task));
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [armed, setArmed] = useState(false);
  const disarm = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(disarm.current), []);
  const projectId = useTasksStore((state) => state.projectId);
  const agents = visibleAgents(useAgentsStore((state) => state.agents), projectId);

  const edited = !sameDraft(draft, draftOf(task));
  const blank = draft.instructions.trim() === "";
  const edit = (patch: Partial<Draft>) => setDraft((current) => ({ ...current, ...patch }));

  const launchConfig = () => {
    const agent = agents.find((candidate) => candidate.id === draft.agentId);
    return taskAgentConfig(draft.instructions, draft.knowledge, agent);
  };
  const markStarted = () => {
    useTasksStore.getState().updateTask(task.id, { ...fieldsOf(draft), status: "in-progress" });
    onClose();
  };
  const send = () => {
    try {
      sendToTerminal(launchConfig());
    } catch (err) {
      setError(errorMessage(err));
      return;
    }
    markStarted();
  };
  const isolate = async () => {
    setCreating(true);
    setError(null);
    try {
      await startInWorktree(launchConfig(), task.id, draft.instructions);
    } catch (err) {
      setError(errorMessage(err));
      setCreating(false);
      return;
    }
    markStarted();
  };
  const save = () => {
    useTasksStore.getState().updateTask(task.id, { ...fieldsOf(draft), status: draft.status });
    onClose();
  };
  const remove = () => {
    if (!armed) {
      setArmed(true);
      disarm.current = setTimeout(() => setArmed(false), DELETE_CONFIRM_MS);
      return;
    }
    useTasksStore.getState().deleteTask(task.id);
    onClose();
  };
  const dismiss = () => {
    if (!edited) onClose();
  };

  return (
    <DialogBackdrop className="hv-task-backdrop" onDismiss={dismiss}>
      <form
        className="hv-task-editor hv-glass hv-pop-in"
        role="dialog"
        aria-modal="true"
        aria-label="Task"
        onSubmit={(event) => {
          event.preventDefault();
          if (!blank) save();
        }}
      >
        <header className="hv-task-editor-title">
          <h2>Task</h2>
          <button type="button" className="hv-task-icon-button" aria-label="Close" title="Close" onClick={onClose}>
            <X size={14} aria-hidden="true" />
          </button>
        </header>
        <label className="hv-task-field">
          <span>Instructions</span>
          <textarea
            rows={4}
            value={draft.instructions}
            placeholder="What should the agent do?"
            autoFocus
            onChange={(event) => edit({ instructions: event.target.value })}
          />
        </label>
        <label className="hv-task-field">
          <span>{`Task Knowledge (${draft.knowledge.length}/${MAX_KNOWLEDGE})`}</span>
          <textarea
            rows={5}
            value={draft.knowledge}
            maxLength={MAX_KNOWLEDGE}
            placeholder="Context, links, prior findings the agent should know…"
            onChange={(event) => edit({ knowledge: event.target.value.slice(0, MAX_KNOWLEDGE) })}
          />
        </label>
        <div className="hv-task-field-row">
          <label className="hv-task-field">
            <span>Status</span>
            <select value={draft.status} onChange={(event) => edit({ status: event.target.value as TaskStatus })}>
              {COLUMNS.map((column) => (
                <option key={column.status} value={column.status}>
                  {column.label}
                </option>
              ))}
            </select>
          </label>
          <label className="hv-task-field">
            <span>Agent</span>
            <select value={draft.agentId} onChange={(event) => edit({ agentId: event.target.value })}>
              <option value="">(default: claude)</option>
              {agents.map((agent) => (
                <option key={agent.id} value={agent.id}>
                  {agent.name}
                </option>
              ))}
            </select>
          </label>
        </div>
        {error && (
          <p className="hv-task-error" role="alert">
            {error}
          </p>
        )}
        <div className="hv-task-buttons">
          <button
            type="button"
            className="frame-button hv-task-delete"
            title={armed ? "Click again to delete this task" : "Delete this task"}
            onClick={remove}
          >
            {armed ? "Delete for good?" : "Delete"}
          </button>
          <span className="hv-task-spacer" />
          <button
            type="button"
            className="frame-button"
            disabled={creating}
            title={blank ? NEED_INSTRUCTIONS : "Create a dedicated git branch + worktree and run the agent there (safe parallel runs)"}
            onClick={() => void isolate()}
          >
            {creating ? "Creating…" : "Isolated worktree"}
          </button>
          <button
            type="button"
            className="frame-button"
            disabled={blank}
            title={blank ? NEED_INSTRUCTIONS : undefined}
            onClick={send}
          >
            Send to terminal
          </button>
          <button type="submit" className="frame-button frame-button-primary" disabled={blank}>
            Save
          </button>
        </div>
      </form>
    </DialogBackdrop>
  );
}
