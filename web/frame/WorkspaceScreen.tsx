// The open workspace: tabs, the top bar, and the body of file sidebar, centre
// panel and right rail.
import { useEffect, useState } from "react";

import { layoutById } from "../workspace/layouts";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { CentrePanelPlaceholder } from "./CentrePanelPlaceholder";
import { PanelErrorBoundary } from "./ErrorScreens";
import { FileSidebar } from "./FileSidebar";
import { PaneGridPlaceholder } from "./PaneGridPlaceholder";
import { ResizeHandle } from "./ResizeHandle";
import { RightRail } from "./RightRail";
import { TabBarPlaceholder } from "./TabBarPlaceholder";
import { FILES_WIDTH, RAIL_WIDTH, usePersistedNumber } from "./usePersistedNumber";
import { useRailStore } from "./railStore";
import { WorkspaceTopBar, centrePanelLabel, type CentrePanel } from "./WorkspaceTopBar";
import "./views.css";

export function WorkspaceScreen() {
  const tab = useWorkspaceStore((state) => state.activeTab());
  const pendingPanel = useWorkspaceStore((state) => state.pendingPanel);
  const rail = useRailStore();
  const [centre, setCentre] = useState<CentrePanel>(() =>
    tab.mode === "swarm" ? "fleet" : "terminals",
  );
  const [filesWidth, setFilesWidth] = usePersistedNumber(
    FILES_WIDTH.key,
    FILES_WIDTH.initial,
    FILES_WIDTH.min,
    FILES_WIDTH.max,
  );
  const [railWidth, setRailWidth] = usePersistedNumber(
    RAIL_WIDTH.key,
    RAIL_WIDTH.initial,
    RAIL_WIDTH.min,
    RAIL_WIDTH.max,
  );

  const showSidePanels = rail.showSidePanels;
  useEffect(() => showSidePanels(), [showSidePanels]);

  // Each tab starts on its own kind of work: the fleet for a swarm, else the grid.
  const tabId = tab.id;
  const swarm = tab.mode === "swarm";
  useEffect(() => setCentre(swarm ? "fleet" : "terminals"), [tabId, swarm]);

  // A launch may ask for a particular panel; it is taken once, then cleared.
  const selectRailPanel = rail.selectRailPanel;
  useEffect(() => {
    if (pendingPanel === null) return;
    setCentre(pendingPanel === "swarm" ? "fleet" : "terminals");
    if (pendingPanel === "osric") selectRailPanel("Osric");
    useWorkspaceStore.getState().clearPendingPanel();
  }, [pendingPanel, selectRailPanel]);

  return (
    <div className="hv-workspace">
      <TabBarPlaceholder />
      <WorkspaceTopBar
        layoutLabel={layoutById(tab.layoutId).label}
        centre={centre}
        filesShown={rail.filesShown}
        railShown={rail.railShown}
        onHome={() => useWorkspaceStore.getState().closeWorkspace()}
        onToggleFiles={rail.toggleFiles}
        onCentre={setCentre}
        onShowRail={rail.showRail}
      />
      <div className="hv-workspace-body">
        {rail.filesShown && (
          <>
            <FileSidebar width={filesWidth} />
            <ResizeHandle
              label="Resize file browser"
              width={filesWidth}
              onWidth={setFilesWidth}
              panelSide="left"
            />
          </>
        )}
        <div className="hv-centre">
          {centre === "terminals" ? (
            <PaneGridPlaceholder tab={tab} />
          ) : (
            <PanelErrorBoundary key={centre} label={centrePanelLabel(centre)}>
              <CentrePanelPlaceholder panel={centre} title={centrePanelLabel(centre)} />
            </PanelErrorBoundary>
          )}
        </div>
        {rail.railShown && (
          <>
            <ResizeHandle
              label="Resize right rail"
              width={railWidth}
              onWidth={setRailWidth}
              panelSide="right"
            />
            <RightRail width={railWidth} />
          </>
        )}
      </div>
    </div>
  );
}
