// The agents panel: saved definitions on one side, the editor on the other; each
// definition can be launched into a free pane of the active tab.
import { Bot, Play, Plus, Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import { NO_FREE_PANE_MESSAGE } from "../workspace/placement";
import { useTasksStore } from "../tasks/tasksStore";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { AgentEditor } from "./AgentEditor";
import { useAgentsStore, visibleAgents, type AgentDefinition } from "./agentsStore";
import "./agents.css";

export const DELETE_CONFIRM_MS = 3000;

/** Which definition the editor shows: an id, "new", or nothing. */
type Editing = string | "new" | null;

export function AgentsPanel({ projectId }: { projectId?: string | null }) {
  const agents = useAgentsStore((state) => state.agents);
  // The board's project is the active one; the agents store only knows its latest pull.
  const activeProject = useTasksStore((state) => state.projectId);
  const shown = visibleAgents(agents, projectId === undefined ? activeProject : projectId);
  const [editing, setEditing] = useState<Editing>(null);
  const [launchError, setLaunchError] = useState<string | null>(null);
  const edited = editing === "new" ? undefined : agents.find((agent) => agent.id === editing);
  const editorOpen = editing === "new" || edited !== undefined;

  const launch = (agent: AgentDefinition) => {
    const placed = useWorkspaceStore.getState().launchAgentPane({
      name: agent.name,
      cliCommand: agent.cliCommand,
      systemPrompt: agent.systemPrompt,
      oneShot: true,
    });
    setLaunchError(placed === null ? NO_FREE_PANE_MESSAGE : null);
  };
  const remove = (id: string) => {
    useAgentsStore.getState().deleteAgent(id);
    if (editing === id) setEditing(null);
  };

  return (
    <div className="hv-agents">
      <section className="hv-agents-list" aria-label="Agent list">
        <header className="hv-agents-header">
          <h3 className="hv-agents-heading">Agents</h3>
          <button type="button" className="hv-button" onClick={() => setEditing("new")}>
            <Plus size={14} aria-hidden="true" />
            New
          </button>
        </header>
        {launchError && (
          <p className="hv-agent-hint" role="alert">
            {launchError}
          </p>
        )}
        {shown.length === 0 ? (
          <Empty title="No agents yet" hint="Create one to launch it in a pane with its own system prompt." />
        ) : (
          <ul className="hv-agents-cards">
            {shown.map((agent) => (
              <AgentCard
                key={agent.id}
                agent={agent}
                selected={agent.id === editing}
                onOpen={() => setEditing(agent.id)}
                onLaunch={() => launch(agent)}
                onDelete={() => remove(agent.id)}
              />
            ))}
          </ul>
        )}
      </section>
      <section className="hv-agents-side" aria-label="Agent editor">
        {editorOpen ? (
          <AgentEditor
            key={editing ?? ""}
            agent={edited}
            onCancel={() => setEditing(null)}
            onSave={(draft) => {
              const store = useAgentsStore.getState();
              if (edited) store.updateAgent(edited.id, draft);
              else store.addAgent(draft);
              setEditing(null);
            }}
          />
        ) : (
          <Empty
            title="No agent selected"
            hint="Pick an agent from the list to edit it, or create a new one to launch in a pane with its own system prompt."
          />
        )}
      </section>
    </div>
  );
}

interface AgentCardProps {
  agent: AgentDefinition;
  selected: boolean;
  onOpen(): void;
  onLaunch(): void;
  onDelete(): void;
}

function AgentCard({ agent, selected, onOpen, onLaunch, onDelete }: AgentCardProps) {
  const [confirming, setConfirming] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const pressDelete = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (confirming) {
      setConfirming(false);
      onDelete();
      return;
    }
    setConfirming(true);
    timer.current = setTimeout(() => setConfirming(false), DELETE_CONFIRM_MS);
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen();
    }
  };

  return (
    <li
      className={`hv-agent-card${selected ? " hv-agent-card-on" : ""}`}
      role="button"
      tabIndex={0}
      aria-label={agent.name}
      onClick={onOpen}
      onKeyDown={onKey}
    >
      <div className="hv-agent-card-top">
        <span className="hv-agent-name">{agent.name}</span>
        <span className="hv-agent-chip">{agent.cliCommand}</span>
      </div>
      <p className="hv-agent-prompt">{agent.systemPrompt}</p>
      <div className="hv-agent-card-actions" onClick={(event) => event.stopPropagation()}>
        <button type="button" className="hv-agent-small" title="Launch in a pane" onClick={onLaunch}>
          <Play size={12} aria-hidden="true" />
          Launch
        </button>
        <button
          type="button"
          className="hv-agent-small"
          aria-label={confirming ? "Delete?" : `Delete ${agent.name}`}
          onClick={pressDelete}
        >
          {confirming ? "Delete?" : <Trash2 size={12} aria-hidden="true" />}
        </button>
      </div>
    </li>
  );
}

function Empty({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="hv-rail-placeholder hv-fade-in">
      <Bot className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
      <p className="hv-agents-empty-title">{title}</p>
      <p>{hint}</p>
    </div>
  );
}
