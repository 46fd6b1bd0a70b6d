// The pane grids of every tab visited so far. Only the active one shows; the others stay
// mounted but invisible and inert, so their terminals keep running.
import { useRef, useState } from "react";

import { layoutById } from "../layouts";
import type { Tab } from "../records";
import { useWorkspaceStore } from "../workspaceStore";
import { PaneFrame } from "./PaneFrame";
import "./views.css";

const STAGGER_MS = 180;
const STAGGER_CAP_MS = 2600;

/**
 * When the pane at `index` of a tab's first render starts: one after another rather than
 * all terminals (and agents) at once. Panes added later (no index) start at once.
 */
export function firstShowDelay(index: number | undefined): number {
  return index === undefined ? 0 : Math.min(index * STAGGER_MS, STAGGER_CAP_MS);
}

function TabGrid({ tab, visible }: { tab: Tab; visible: boolean }) {
  // The panes present when the tab first renders, by id, with their order at that moment.
  const [firstPanes] = useState(() => new Map(tab.panes.map((pane, i) => [pane.id, i])));
  const columns = layoutById(tab.layoutId).columns;
  return (
    <div
      className="hv-grid hv-scroll-thin"
      data-visible={visible}
      aria-hidden={!visible}
      inert={!visible}
      aria-label={`Panes of ${tab.title}`}
      role="group"
      style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
    >
      {tab.panes.map((pane) => (
        <PaneFrame
          key={pane.id}
          tabId={tab.id}
          layoutId={tab.layoutId}
          pane={pane}
          active={pane.id === tab.activePaneId}
          visible={visible}
          showAfterMs={firstShowDelay(firstPanes.get(pane.id))}
        />
      ))}
    </div>
  );
}

/** `shown` is false while another centre panel covers the grids. */
export function PaneGrids({ shown = true }: { shown?: boolean }) {
  const tabs = useWorkspaceStore((state) => state.tabs);
  const activeId = useWorkspaceStore((state) => state.activeTab().id);
  const onScreen = useWorkspaceStore((state) => state.view === "workspace") && shown;
  // A tab renders from its first activation on; remembering that is idempotent, so it
  // can happen during render.
  const visited = useRef(new Set<string>());
  visited.current.add(activeId);
  return (
    <div className="hv-grids">
      {tabs
        .filter((tab) => visited.current.has(tab.id))
        .map((tab) => (
          <TabGrid key={tab.id} tab={tab} visible={onScreen && tab.id === activeId} />
        ))}
    </div>
  );
}
