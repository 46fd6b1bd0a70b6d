// The recently opened workspaces, each a starting point with its folder, project and agents.
import { Bot, Folder } from "lucide-react";

import type { RecentWorkspace } from "../workspace/records";
import { agentCountLabel } from "./wizardState";
import "./wizard.css";

interface RecentWorkspacesProps {
  recents: readonly RecentWorkspace[];
  onChoose: (recent: RecentWorkspace) => void;
}

export function RecentWorkspaces({ recents, onChoose }: RecentWorkspacesProps) {
  if (recents.length === 0) return null;
  return (
    <section className="hv-wiz-section" aria-labelledby="hv-wiz-recent-heading">
      <h2 id="hv-wiz-recent-heading" className="hv-panel-heading">
        Recent
      </h2>
      <ul className="hv-wiz-list">
        {recents.map((recent, index) => (
          // Stored lists may repeat an entry, so the position keeps keys apart.
          <li key={`${index}\n${recent.folder}`}>
            <RecentWorkspaceRow recent={recent} onChoose={onChoose} />
          </li>
        ))}
      </ul>
    </section>
  );
}

function RecentWorkspaceRow({
  recent,
  onChoose,
}: {
  recent: RecentWorkspace;
  onChoose: (recent: RecentWorkspace) => void;
}) {
  // A workspace opened for a project alone has no folder to show; its project names it.
  const shown = recent.folder || recent.projectName || "";
  return (
    <button
      type="button"
      className="hv-wiz-row hv-plate-flat hv-press"
      title={shown}
      onClick={() => onChoose(recent)}
    >
      <Folder size={14} strokeWidth={1.75} aria-hidden="true" />
      <span className="hv-wiz-row-name">{shown}</span>
      {recent.agentCount > 0 && (
        <span className="hv-wiz-badge">
          <Bot size={12} strokeWidth={1.75} aria-hidden="true" />
          {agentCountLabel(recent.agentCount)}
        </span>
      )}
    </button>
  );
}
