// The Fleet centre panel: the saved agents, the task queue and the swarm, one
// section at a time, each with a count of what it holds.
import { Columns3, Network, Users, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

import { AgentsPanel } from "../agents/AgentsPanel";
import { useAgentsStore } from "../agents/agentsStore";
import { PanelErrorBoundary } from "../frame/ErrorScreens";
import { SwarmPanel } from "../swarm/SwarmPanel";
import { useSwarmStore } from "../swarm/swarmStore";
import { TasksBoard } from "../tasks/TasksBoard";
import { useTasksStore, type Task } from "../tasks/tasksStore";
import { selectFleetSection, useFleetSection, type FleetSection } from "./fleetSection";
import "./fleet.css";

interface SectionEntry {
  id: FleetSection;
  label: string;
  icon: LucideIcon;
  view: () => ReactNode;
}

const SECTIONS: readonly SectionEntry[] = [
  { id: "roster", label: "Roster", icon: Users, view: () => <AgentsPanel /> },
  { id: "queue", label: "Queue", icon: Columns3, view: () => <TasksBoard /> },
  { id: "swarm", label: "Swarm", icon: Network, view: () => <SwarmPanel /> },
];

/** Tasks still to be worked on. */
export const openTaskCount = (tasks: readonly Pick<Task, "status">[]): number =>
  tasks.filter((task) => task.status !== "complete" && task.status !== "cancelled").length;

function useSectionCounts(): Record<FleetSection, number> {
  return {
    roster: useAgentsStore((state) => state.agents.length),
    queue: useTasksStore((state) => openTaskCount(state.tasks)),
    swarm: useSwarmStore((state) => state.agents.length),
  };
}

export function FleetPanel() {
  const selected = useFleetSection((state) => state.section);
  const goal = useSwarmStore((state) => state.goal);
  const counts = useSectionCounts();
  const entry = SECTIONS.find((section) => section.id === selected) ?? SECTIONS[0];

  return (
    <section className="hv-fleet" aria-label="Fleet">
      <header className="hv-fleet-header">
        <div className="hv-fleet-sections" role="tablist" aria-label="Fleet sections">
          {SECTIONS.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={id === selected}
              className={`hv-fleet-section${id === selected ? " hv-fleet-section-on" : ""}`}
              onClick={() => selectFleetSection(id)}
            >
              <Icon size={14} aria-hidden="true" />
              {label}
              {counts[id] > 0 && <span className="hv-fleet-badge">{counts[id]}</span>}
            </button>
          ))}
        </div>
        {goal !== "" && (
          <p className="hv-fleet-goal" title={goal}>
            <span className="hv-fleet-goal-label">Goal:</span> {goal}
          </p>
        )}
      </header>
      {entry && (
        <div className="hv-fleet-body">
          <PanelErrorBoundary key={entry.id} label={entry.label}>
            {entry.view()}
          </PanelErrorBoundary>
        </div>
      )}
    </section>
  );
}
