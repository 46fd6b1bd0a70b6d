// The bar above the workspace body: home, file browser, layout, the centre
// panel switch and, with the rail hidden, the way back to it.
import {
  GitBranch,
  House,
  Mail,
  PanelLeft,
  PanelRightOpen,
  Radar,
  SquareTerminal,
  type LucideIcon,
} from "lucide-react";

import { LayoutPicker } from "../workspace/views/LayoutPicker";
import { IconButton } from "./IconButton";
import "./views.css";

export type CentrePanel = "terminals" | "fleet" | "mail" | "worktrees";

const CENTRE_PANELS: readonly { id: CentrePanel; label: string; icon: LucideIcon }[] = [
  { id: "terminals", label: "Terminals", icon: SquareTerminal },
  { id: "fleet", label: "Fleet", icon: Radar },
  { id: "mail", label: "Mail", icon: Mail },
  { id: "worktrees", label: "Worktrees", icon: GitBranch },
];

export function centrePanelLabel(panel: CentrePanel): string {
  return CENTRE_PANELS.find((entry) => entry.id === panel)?.label ?? "Terminals";
}

interface WorkspaceTopBarProps {
  centre: CentrePanel;
  filesShown: boolean;
  railShown: boolean;
  onHome: () => void;
  onToggleFiles: () => void;
  onCentre: (panel: CentrePanel) => void;
  onShowRail: () => void;
}

export function WorkspaceTopBar(props: WorkspaceTopBarProps) {
  const { centre, filesShown, railShown } = props;
  return (
    <div className="hv-topbar">
      <IconButton label="Home (closes the workspace)" icon={House} onClick={props.onHome} />
      <IconButton
        label="Toggle file browser"
        icon={PanelLeft}
        pressed={filesShown}
        onClick={props.onToggleFiles}
      />
      <LayoutPicker />
      <div className="hv-segmented" role="group" aria-label="Centre panel">
        {CENTRE_PANELS.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            className={`hv-segment hv-press${id === centre ? " hv-segment-active" : ""}`}
            aria-pressed={id === centre}
            onClick={() => props.onCentre(id)}
          >
            <Icon size={13} strokeWidth={1.75} aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
      <div className="hv-topbar-spacer" />
      {!railShown && (
        <button
          type="button"
          className="hv-topbar-rail hv-press"
          aria-label="Show rail"
          title="Show rail"
          onClick={props.onShowRail}
        >
          <PanelRightOpen size={14} strokeWidth={1.75} aria-hidden="true" />
          Rail
        </button>
      )}
    </div>
  );
}
