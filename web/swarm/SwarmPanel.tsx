// The swarm panel: the goal, the roles with their live status, one button that
// launches them all, the latest swarm log entry and the pipeline checklist.
import { Play, X } from "lucide-react";
import { useState, type KeyboardEvent } from "react";

import { useSecondClick } from "../frame/useSecondClick";
import { isPaneWorking } from "../workspace/blocks/status";
import { usePaneBlocks } from "../workspace/paneBlocks";
import type { Tab } from "../workspace/records";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { launchSwarm, paneExists, shownStatus, type ShownStatus } from "./dispatch";
import { ROLES, roleInfo, rolePrompt } from "./roles";
import { useSwarmStore, type PipelineStage, type SwarmAgent, type SwarmLogEntry } from "./swarmStore";
import "./swarm.css";

/** The shown status of every agent, following panes and their blocks as they change. */
function useShownStatuses(agents: readonly SwarmAgent[]): ShownStatus[] {
  const tabs = useWorkspaceStore((state) => state.tabs);
  const byPane = usePaneBlocks((state) => state.byPane);
  return agents.map((agent) => shownStatus(agent, tabs, (paneId) => isPaneWorking(byPane[paneId] ?? [])));
}

export function SwarmPanel() {
  const agents = useSwarmStore((state) => state.agents);
  const goal = useSwarmStore((state) => state.goal);
  const latest = useSwarmStore((state) => state.mailbox.at(-1));
  const pipeline = useSwarmStore((state) => state.pipeline);
  const tabs = useWorkspaceStore((state) => state.tabs);
  const statuses = useShownStatuses(agents);
  const running = statuses.filter((status) => status === "running").length;

  return (
    <section className="hv-swarm" aria-label="Swarm">
      <header className="hv-swarm-header">
        <h2 className="hv-swarm-title">Zazed Swarm</h2>
        <span className="hv-swarm-chip">{`R:${running}/${agents.length} agents`}</span>
        <span className="hv-swarm-spacer" />
        <button
          type="button"
          className="hv-button hv-swarm-launch"
          disabled={agents.length === 0}
          onClick={() => launchSwarm()}
        >
          <Play size={13} aria-hidden="true" />
          Launch swarm
        </button>
      </header>
      {latest && <LatestEntry entry={latest} />}

      <label className="hv-swarm-section">
        <span className="hv-swarm-heading">Goal</span>
        <input
          className="hv-swarm-input"
          value={goal}
          placeholder="What should the swarm accomplish?"
          onChange={(event) => useSwarmStore.getState().setGoal(event.target.value)}
        />
      </label>

      <div className="hv-swarm-section">
        <span className="hv-swarm-heading">Roles</span>
        <div className="hv-swarm-roles">
          {ROLES.map((info) => (
            <button
              key={info.role}
              type="button"
              className="hv-swarm-role-button"
              onClick={() =>
                useSwarmStore.getState().addAgent({
                  role: info.role,
                  name: info.name,
                  cliCommand: "claude",
                  systemPrompt: rolePrompt(info),
                })
              }
            >
              <span className="hv-swarm-dot" style={{ background: info.dot }} aria-hidden="true" />
              {info.name}
            </button>
          ))}
        </div>
        {agents.length === 0 ? (
          <p className="hv-swarm-empty">Add roles above to assemble your swarm, then launch them all at once.</p>
        ) : (
          <ul className="hv-swarm-agents" aria-label="Swarm agents">
            {agents.map((agent, index) => (
              <AgentRow key={agent.id} agent={agent} status={statuses[index] ?? "pending"} tabs={tabs} />
            ))}
          </ul>
        )}
      </div>

      <div className="hv-swarm-section">
        <span className="hv-swarm-heading">Task pipeline</span>
        <div className="hv-swarm-pipeline">
          {pipeline.map((stage) => (
            <StageColumn key={stage.id} stage={stage} />
          ))}
        </div>
      </div>
    </section>
  );
}

function LatestEntry({ entry }: { entry: SwarmLogEntry }) {
  return (
    <p className="hv-swarm-latest" title={entry.text}>
      <strong>{entry.from}</strong>
      {entry.to !== "" && ` to ${entry.to}`}
      {`: ${entry.text}`}
    </p>
  );
}

function AgentRow({ agent, status, tabs }: { agent: SwarmAgent; status: ShownStatus; tabs: readonly Tab[] }) {
  const remove = useSecondClick();
  const hasPane = paneExists(tabs, agent.paneId);
  const title = !remove.armed
    ? "Remove this role"
    : hasPane
      ? "Click again to remove. Its terminal keeps running - close that pane yourself."
      : "Click again to remove this role.";
  return (
    <li className="hv-swarm-agent" aria-label={agent.name}>
      <span
        className="hv-swarm-dot"
        style={{ background: roleInfo(agent.role)?.dot ?? "var(--hv-text-dim, #4d5560)" }}
        aria-hidden="true"
      />
      <span className="hv-swarm-agent-name">{agent.name}</span>
      <span className="hv-swarm-agent-role">{agent.role}</span>
      <span className="hv-swarm-status" data-status={status}>
        {status}
      </span>
      <button
        type="button"
        className="hv-swarm-remove"
        title={title}
        aria-label={remove.armed ? "Sure?" : "Remove this role"}
        onClick={() => remove.press(() => useSwarmStore.getState().removeAgent(agent.id))}
      >
        {remove.armed ? "Sure?" : <X size={12} aria-hidden="true" />}
      </button>
    </li>
  );
}

function StageColumn({ stage }: { stage: PipelineStage }) {
  const [draft, setDraft] = useState("");
  const done = stage.items.filter((item) => item.done).length;
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    const label = draft.trim();
    if (label === "") return;
    useSwarmStore.getState().addItem(stage.id, label);
    setDraft("");
  };
  return (
    <div className="hv-swarm-stage" aria-label={stage.label}>
      <div className="hv-swarm-stage-head">
        <span>{stage.label}</span>
        <span className="hv-swarm-stage-count">{`${done}/${stage.items.length}`}</span>
      </div>
      <ul className="hv-swarm-items">
        {stage.items.map((item) => (
          <li key={item.id}>
            <button
              type="button"
              className="hv-swarm-item"
              data-done={item.done}
              onClick={() => useSwarmStore.getState().toggleItem(stage.id, item.id)}
            >
              <span aria-hidden="true">{item.done ? "✓" : "○"}</span>
              <span className="hv-swarm-item-label">{item.label}</span>
            </button>
          </li>
        ))}
      </ul>
      <input
        className="hv-swarm-input hv-swarm-add-item"
        value={draft}
        placeholder="Add item…"
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={onKey}
      />
    </div>
  );
}
