// The home view: recent workspaces at the side, the way into a new one in the middle.
import { ArrowRight, AudioLines, Bot, Folder, FolderOpen, Plus, Settings } from "lucide-react";

import { lastPathComponent } from "../workspace/placement";
import type { RecentWorkspace } from "../workspace/records";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { AmbientBackground } from "./AmbientBackground";
import { HomeProjects } from "./HomeProjects";
import { openSettings } from "./frameSeams";
import { IconButton } from "./IconButton";
import { useConnected } from "./useConnected";
import "./views.css";

export interface HomeViewProps {
  /** Opens the dictation companion; without it the button is shown as unavailable. */
  onOpenVoice?: () => void;
  /** Shown under the companion's button after an attempt to open it. */
  voiceNote?: string | null;
}

export function HomeView({ onOpenVoice, voiceNote }: HomeViewProps) {
  return (
    <div className="hv-home hv-hero-view">
      <AmbientBackground variant="hero" />
      <HomeSidePanel onOpenVoice={onOpenVoice} voiceNote={voiceNote} />
      <HomeWelcome />
    </div>
  );
}

const openWizard = () => useWorkspaceStore.getState().setView("wizard");

function HomeSidePanel({ onOpenVoice, voiceNote }: HomeViewProps) {
  const connected = useConnected();
  return (
    <aside className="hv-home-side hv-glass-soft" aria-label="Workspaces">
      <header className="hv-home-side-header">
        <h2 className="hv-panel-heading">{connected ? "Projects" : "Workspaces"}</h2>
        <IconButton label="New workspace" icon={Plus} onClick={openWizard} />
      </header>
      <div className="hv-home-side-list hv-scroll-thin">
        {connected && <HomeProjects />}
        <RecentWorkspaceList heading={connected ? "Local workspaces" : undefined} />
      </div>
      <footer className="hv-home-side-footer">
        <button
          type="button"
          className="hv-home-side-action hv-press"
          aria-disabled={onOpenVoice ? undefined : true}
          title={onOpenVoice ? "Open TarselVoice" : "TarselVoice is not available yet."}
          onClick={onOpenVoice}
        >
          <AudioLines size={15} strokeWidth={1.75} aria-hidden="true" />
          TarselVoice
        </button>
        {voiceNote && <p className="hv-home-side-note" role="status">{voiceNote}</p>}
        <button type="button" className="hv-home-side-action hv-press" onClick={openSettings}>
          <Settings size={15} strokeWidth={1.75} aria-hidden="true" />
          Settings
        </button>
      </footer>
    </aside>
  );
}

function RecentWorkspaceList({ heading }: { heading?: string }) {
  const recents = useWorkspaceStore((state) => state.recents);
  const local = recents.filter((entry) => entry.folder !== "" && !entry.projectId);
  if (local.length === 0) {
    return heading ? null : <p className="hv-home-empty">No workspaces yet.</p>;
  }
  return (
    <section aria-label={heading ?? "Recent workspaces"}>
      {heading && <h3 className="hv-home-subheading">{heading}</h3>}
      <ul className="hv-home-recents">
        {local.map((entry) => (
          <li key={`${entry.folder}\n${entry.openedAt}`}>
            <RecentWorkspaceButton entry={entry} />
          </li>
        ))}
      </ul>
    </section>
  );
}

function RecentWorkspaceButton({ entry }: { entry: RecentWorkspace }) {
  const agents = `${entry.agentCount} agent${entry.agentCount === 1 ? "" : "s"}`;
  const open = () => {
    const { folder, layoutId, mode } = entry;
    useWorkspaceStore.getState().launchWorkspace({ folder, layoutId, mode });
  };
  return (
    <button type="button" className="hv-home-recent hv-press" title={entry.folder} onClick={open}>
      <Folder size={14} strokeWidth={1.75} aria-hidden="true" />
      <span className="hv-home-recent-name">{lastPathComponent(entry.folder) || entry.folder}</span>
      <span className="hv-home-recent-agents" title={agents} aria-label={agents}>
        <Bot size={12} strokeWidth={1.75} aria-hidden="true" />
        {entry.agentCount}
      </span>
    </button>
  );
}

function HomeWelcome() {
  const talkToOsric = () =>
    useWorkspaceStore
      .getState()
      .launchWorkspace({ layoutId: "single", mode: "space", panel: "osric" });
  return (
    <div className="hv-home-centre">
      <TarselMark />
      <h1 className="hv-home-title hv-font-display hv-logo-glow">Tarsel</h1>
      <p className="hv-home-tagline">Build without limitations.</p>
      <p className="hv-home-hint">Open a folder to begin.</p>
      <button
        type="button"
        className="hv-home-card hv-glass hv-lift hv-rise-in"
        onClick={openWizard}
      >
        <span className="hv-home-card-icon" aria-hidden="true">
          <FolderOpen size={20} strokeWidth={1.75} />
        </span>
        <span className="hv-home-card-text">
          <span className="hv-home-card-title">Open a folder</span>
          <span className="hv-home-card-sub">Terminals, agents and worktrees for one codebase</span>
        </span>
        <ArrowRight className="hv-home-card-arrow" size={16} aria-hidden="true" />
      </button>
      <button type="button" className="hv-home-link" onClick={talkToOsric}>
        or talk to Osric, the Tarsel model
      </button>
    </div>
  );
}

/** A quiet network mark behind the name: three linked nodes in the accent colour. */
function TarselMark() {
  return (
    <svg className="hv-home-mark" viewBox="0 0 120 120" aria-hidden="true">
      <g fill="none" stroke="currentColor" strokeWidth="1.2" strokeLinecap="round">
        <circle cx="60" cy="60" r="52" opacity="0.18" />
        <circle cx="60" cy="60" r="36" opacity="0.28" strokeDasharray="2 6" />
        <path d="M38 78 L60 34 L82 78 Z" opacity="0.55" />
        <path d="M60 34 L60 60 M38 78 L60 60 L82 78" opacity="0.35" />
      </g>
      <g fill="currentColor">
        <circle cx="60" cy="34" r="3.2" />
        <circle cx="38" cy="78" r="3.2" />
        <circle cx="82" cy="78" r="3.2" />
        <circle cx="60" cy="60" r="2.2" opacity="0.7" />
      </g>
    </svg>
  );
}
