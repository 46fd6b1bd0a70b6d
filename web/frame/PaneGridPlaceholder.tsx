// The active tab's pane grid with each pane as an empty, labelled cell, so the
// layout is visible before terminals fill it.
import { Bot, Globe, MessagesSquare, SquareTerminal, type LucideIcon } from "lucide-react";

import type { Pane, Tab } from "../workspace/records";
import { layoutById } from "../workspace/layouts";
import { lastPathComponent } from "../workspace/placement";
import "./views.css";

function paneTitle(pane: Pane): [string, LucideIcon] {
  if (pane.kind === "browser") return ["Preview", Globe];
  if (pane.kind === "thread") return ["Thread", MessagesSquare];
  if (pane.agentConfig) return [pane.agentConfig.name || "Terminal", Bot];
  return ["Terminal", SquareTerminal];
}

export function PaneGridPlaceholder({ tab }: { tab: Tab }) {
  const columns = layoutById(tab.layoutId).columns;
  return (
    <div
      className="hv-pane-grid hv-scroll-thin"
      style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
      aria-label="Panes"
    >
      {tab.panes.map((pane) => {
        const [title, Icon] = paneTitle(pane);
        const active = pane.id === tab.activePaneId;
        return (
          <section
            key={pane.id}
            className={`hv-pane-cell hv-glass-soft${active ? " hv-pane-cell-active" : ""}`}
            aria-label={title}
          >
            <header className="hv-pane-cell-header">
              <Icon size={13} strokeWidth={1.75} aria-hidden="true" />
              <span className="hv-pane-cell-title">{title}</span>
              <span className="hv-pane-cell-folder">
                {pane.cwd ? lastPathComponent(pane.cwd) || pane.cwd : "~"}
              </span>
            </header>
            <div className="hv-pane-cell-body" aria-hidden="true" />
          </section>
        );
      })}
    </div>
  );
}
