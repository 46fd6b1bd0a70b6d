// The application root: title bar, banners and whichever view is current.
import { lazy, Suspense, useEffect, useLayoutEffect } from "react";

import { applyTheme } from "./foundation/themes";
import { HomeView } from "./frame/HomeView";
import { startMotionTracking } from "./frame/motion";
import { onOpenFolder } from "./frame/openFolder";
import { limitWebViewMenu } from "./frame/pageContextMenu";
import { SettingsDialog } from "./frame/SettingsDialog";
import { StorageWarningBanner } from "./frame/StorageWarningBanner";
import { TitleBar } from "./frame/TitleBar";
import { keepTypingInOrder } from "./frame/typingOrder";
import { UpdateBanner } from "./frame/UpdateBanner";
import { useGlobalKeys } from "./frame/useGlobalKeys";
import { listenForAuthLinks } from "./platform/signIn";
import "./tasks/projectBinding";
import { startBlockNotifications } from "./workspace/blocksPanel/blockNotifications";
import { startCloseGuard } from "./workspace/editor/closeGuard";
import { useWorkspaceStore } from "./workspace/workspaceStore";
import { useVoiceCompanion } from "./voice/companion";
import { VoiceWidget } from "./voice/VoiceWidget";
import "./frame/frame.css";
import "./App.css";

// The workspace (terminals) and the wizard load on first use, so the home view paints
// without parsing the terminal component.
const WorkspaceScreen = lazy(() =>
  import("./frame/WorkspaceScreen").then((m) => ({ default: m.WorkspaceScreen })),
);
const WizardView = lazy(() =>
  import("./frame/WizardView").then((m) => ({ default: m.WizardView })),
);

function openFolderAsWorkspace(folder: string): void {
  useWorkspaceStore.getState().launchWorkspace({ folder, layoutId: "single", mode: "space" });
}

export function App() {
  const themeName = useWorkspaceStore((state) => state.themeName);
  const view = useWorkspaceStore((state) => state.view);
  const workspaceLive = useWorkspaceStore((state) => state.workspaceLive);
  const voiceCompanion = useVoiceCompanion();

  // Before paint, so a light theme never flashes the default dark one.
  useLayoutEffect(() => {
    applyTheme(useWorkspaceStore.getState().theme());
  }, [themeName]);

  useEffect(() => onOpenFolder(openFolderAsWorkspace), []);
  useEffect(() => startBlockNotifications(), []);
  useEffect(() => startMotionTracking(), []);
  useEffect(() => limitWebViewMenu(), []);
  useEffect(() => keepTypingInOrder(), []);
  useEffect(() => startCloseGuard(), []);
  useEffect(() => listenForAuthLinks(), []);
  useGlobalKeys();

  const workspaceShown = view === "workspace";
  return (
    <div className="app-frame">
      <TitleBar />
      <UpdateBanner />
      <StorageWarningBanner />
      <VoiceWidget />
      <main className="app-main">
        {workspaceLive && (
          // Kept mounted while another view is up so its terminals live on.
          <div className="app-view" hidden={!workspaceShown} inert={!workspaceShown}>
            <Suspense fallback={null}>
              <WorkspaceScreen />
            </Suspense>
          </div>
        )}
        {view === "home" && (
          <div className="app-view">
            <HomeView onOpenVoice={voiceCompanion.open} voiceNote={voiceCompanion.note} />
          </div>
        )}
        {view === "wizard" && (
          <div className="app-view">
            <Suspense fallback={null}>
              <WizardView />
            </Suspense>
          </div>
        )}
      </main>
      <SettingsDialog />
    </div>
  );
}
