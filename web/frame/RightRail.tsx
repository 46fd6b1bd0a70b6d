// The right rail: a strip of panel buttons and the chosen panel beside it.
import {
  BookText,
  Bot,
  FileCode,
  Globe,
  Network,
  PanelRightClose,
  Rows3,
  Sparkles,
  Users,
  type LucideIcon,
} from "lucide-react";
import type { ReactNode } from "react";

import { AgentsPanel } from "../agents/AgentsPanel";
import { AssistantPanel } from "../assistant/AssistantPanel";
import { OsricPanel } from "../assistant/OsricPanel";
import { MemoryPanel } from "../knowledge/memory/MemoryPanel";
import { PromptsPanel } from "../prompts/PromptsPanel";
import { CommandBlocksPanel } from "../workspace/blocksPanel/CommandBlocksPanel";
import { BrowserView } from "../workspace/browser/BrowserView";
import { openPreview } from "../workspace/browser/previewRequest";
import { EditorPanel } from "../workspace/editor/EditorPanel";
import { AmbientBackground } from "./AmbientBackground";
import { PanelErrorBoundary } from "./ErrorScreens";
import { IconButton } from "./IconButton";
import { useRailStore, type RailPanel } from "./railStore";
import "./views.css";

interface RailEntry {
  panel: RailPanel;
  icon: LucideIcon;
  heading: string;
  /** Label of the error screen around panels that may fail on their own. */
  guard?: string;
  /** The panel itself; without it a placeholder shows `body`. */
  view?: ReactNode;
  /** The view fills the panel edge to edge and scrolls itself. */
  flush?: boolean;
  body?: ReactNode;
}

const TOOLS: readonly RailEntry[] = [
  {
    panel: "Command blocks",
    icon: Rows3,
    heading: "Command Blocks",
    view: <CommandBlocksPanel onOpenPreview={openPreview} />,
  },
  {
    panel: "Browser",
    icon: Globe,
    heading: "Browser",
    view: <BrowserView />,
  },
  {
    panel: "Editor",
    icon: FileCode,
    heading: "Editor",
    view: <EditorPanel />,
    flush: true,
  },
  {
    panel: "Tarsel Assistant",
    icon: Sparkles,
    heading: "Tarsel Assistant",
    view: <AssistantPanel />,
  },
];

const LIBRARIES: readonly RailEntry[] = [
  {
    panel: "Agents",
    icon: Users,
    heading: "Agents",
    guard: "Agents",
    view: <AgentsPanel />,
  },
  {
    panel: "Prompts",
    icon: BookText,
    heading: "Prompts",
    guard: "Prompts",
    view: <PromptsPanel />,
  },
  {
    panel: "Memory",
    icon: Network,
    heading: "Memory",
    guard: "Memory graph",
    view: <MemoryPanel />,
  },
  {
    panel: "Osric",
    icon: Bot,
    heading: "Osric",
    guard: "Osric",
    view: <OsricPanel />,
  },
];

const ENTRIES = [...TOOLS, ...LIBRARIES];

export function RightRail({ width }: { width: number }) {
  const railPanel = useRailStore((state) => state.railPanel);
  const entry = ENTRIES.find((candidate) => candidate.panel === railPanel) ?? ENTRIES[0];

  return (
    <aside className="hv-rail" style={{ width }} aria-label="Right rail">
      <AmbientBackground variant="panel" />
      <RailStrip selected={railPanel} />
      {entry && <RailPanelView key={entry.panel} entry={entry} />}
    </aside>
  );
}

function RailStrip({ selected }: { selected: RailPanel }) {
  const pressRailButton = useRailStore((state) => state.pressRailButton);
  const hideRail = useRailStore((state) => state.hideRail);
  const button = (entry: RailEntry) => (
    <IconButton
      key={entry.panel}
      label={entry.panel}
      icon={entry.icon}
      pressed={entry.panel === selected}
      className={`hv-rail-button${entry.panel === selected ? " hv-rail-button-active" : ""}`}
      iconSize={16}
      onClick={() => pressRailButton(entry.panel)}
    />
  );
  return (
    <nav className="hv-rail-strip" aria-label="Rail panels">
      {TOOLS.map(button)}
      <div className="hv-rail-separator" role="separator" />
      {LIBRARIES.map(button)}
      <div className="hv-rail-spacer" />
      <IconButton
        label="Collapse rail"
        icon={PanelRightClose}
        className="hv-rail-button"
        iconSize={16}
        onClick={hideRail}
      />
    </nav>
  );
}

function RailPanelView({ entry }: { entry: RailEntry }) {
  const Icon = entry.icon;
  const body = entry.view ?? (
    <div className="hv-rail-placeholder hv-fade-in">
      <Icon className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
      <p>{entry.body}</p>
    </div>
  );
  return (
    <section className="hv-rail-panel" aria-label={entry.heading}>
      <h2 className="hv-panel-heading">{entry.heading}</h2>
      <div className={`hv-rail-panel-body hv-scroll-thin${entry.flush ? " hv-rail-panel-body-flush" : ""}`}>
        {entry.guard ? <PanelErrorBoundary label={entry.guard}>{body}</PanelErrorBoundary> : body}
      </div>
    </section>
  );
}
