// The open workspace: tabs, the top bar, and the body of file sidebar, centre
// panel and right rail.
import { useEffect, useRef, useState } from "react";

import { startMail } from "../agents/mail/mailRuntime";
import { MailPanel } from "../agents/mail/MailPanel";
import { FleetPanel } from "../fleet/FleetPanel";
import { selectFleetSection } from "../fleet/fleetSection";
import { WorktreesPanel } from "../git/panel/WorktreesPanel";
import { useEditorWiring } from "../workspace/editor/useEditorWiring";
import { layoutById } from "../workspace/layouts";
import { goHomeAsking } from "../workspace/views/guardedActions";
import { PaneGrids } from "../workspace/views/PaneGrids";
import { TabBar } from "../workspace/views/TabBar";
import { useWorkspaceShortcuts } from "../workspace/views/useWorkspaceShortcuts";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { PanelErrorBoundary } from "./ErrorScreens";
import { FileSidebar } from "./FileSidebar";
import { usePanelsThatFit } from "./panelRoom";
import { ResizeHandle } from "./ResizeHandle";
import { RightRail } from "./RightRail";
import { FILES_WIDTH, RAIL_WIDTH, usePersistedNumber } from "./usePersistedNumber";
import { useRailStore } from "./railStore";
import { WorkspaceTopBar, centrePanelLabel, type CentrePanel } from "./WorkspaceTopBar";
import "./views.css";

export function WorkspaceScreen() {
  const tab = useWorkspaceStore((state) => state.activeTab());
  const pendingPanel = useWorkspaceStore((state) => state.pendingPanel);
  const rail = useRailStore();
  // The first tab decides where the workspace opens; after that the choice is the user's
  // and stays across tab switches (a launch may still ask for a panel, below).
  const [centre, setCentre] = useState<CentrePanel>(() =>
    tab.mode === "swarm" ? "fleet" : "terminals",
  );
  // A swarm tab opens the fleet on its swarm section.
  const startsOnSwarm = useRef(tab.mode === "swarm");
  useEffect(() => {
    if (startsOnSwarm.current) selectFleetSection("swarm");
  }, []);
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

  useWorkspaceShortcuts();
  useEditorWiring();
  useEffect(startMail, []);

  const bodyRef = useRef<HTMLDivElement>(null);
  const fontSize = useWorkspaceStore((state) => state.fontSize);
  const fit = usePanelsThatFit(bodyRef, {
    gridColumns: layoutById(tab.layoutId).columns,
    fontSize,
    filesWidth,
    railWidth,
  });

  const showSidePanels = rail.showSidePanels;
  useEffect(() => showSidePanels(), [showSidePanels]);

  // A launch may ask for a particular panel; it is taken once, then cleared.
  const selectRailPanel = rail.selectRailPanel;
  useEffect(() => {
    if (pendingPanel === null) return;
    setCentre(pendingPanel === "swarm" ? "fleet" : "terminals");
    if (pendingPanel === "swarm") selectFleetSection("swarm");
    if (pendingPanel === "osric") selectRailPanel("Osric");
    useWorkspaceStore.getState().clearPendingPanel();
  }, [pendingPanel, selectRailPanel]);

  return (
    <div className="hv-workspace">
      <TabBar />
      <WorkspaceTopBar
        centre={centre}
        filesShown={rail.filesShown}
        railShown={rail.railShown}
        onHome={goHomeAsking}
        onToggleFiles={rail.toggleFiles}
        onCentre={setCentre}
        onShowRail={rail.showRail}
      />
      <div ref={bodyRef} className="hv-workspace-body">
        {rail.filesShown && fit.files && (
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
          {/* The grids stay mounted under the other panels so their terminals keep running. */}
          <PaneGrids shown={centre === "terminals"} />
          {centre !== "terminals" && (
            <div className="hv-centre-cover">
              <PanelErrorBoundary key={centre} label={centrePanelLabel(centre)}>
                {centre === "worktrees" && <WorktreesPanel />}
                {centre === "mail" && <MailPanel />}
                {centre === "fleet" && <FleetPanel />}
              </PanelErrorBoundary>
            </div>
          )}
        </div>
        {rail.railShown && fit.rail && (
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
