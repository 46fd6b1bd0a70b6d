import "./styles/fonts";
import "./styles/theme.css";

import { StrictMode, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";

import { errorMessage, signalReady } from "./foundation/ipc";
import { loadHomeFolder, loadShellPlatform } from "./foundation/platform";
import "./platform/accountInfo";
import { loadAuthToken } from "./platform/authToken";
import { loadOrigin } from "./platform/origin";
import { AppErrorBoundary, AppErrorScreen } from "./frame/ErrorScreens";
import { installErrorLoggers } from "./frame/errorLoggers";
import { startOpenFolderEvents } from "./frame/openFolder";
import { applyStoredZoom } from "./frame/pageZoom";
import { PaneHub, PaneHubProvider } from "./workspace/terminal/paneHub";

installErrorLoggers();
applyStoredZoom();

// Listeners first, then ready: the native side holds its start-up events until the page
// says so. Ready is said once the first screen has painted, which also makes the
// native start-up line measure the time to a usable window.
startOpenFolderEvents();

function signalReadyAfterPaint(): void {
  let sent = false;
  const send = () => {
    if (sent) return;
    sent = true;
    signalReady().catch((e: unknown) => {
      console.error(`[start] Tarsel could not start listening for native events: ${errorMessage(e)}`);
    });
  };
  // A task queued from a frame callback runs once that frame's rendering is done; a
  // window that never paints still gets its events.
  requestAnimationFrame(() => setTimeout(send, 0));
  setTimeout(send, 2000);
}

// The terminal panes of this page: their sessions end with it.
const paneHub = new PaneHub();

const container = document.getElementById("root");
if (container === null) throw new Error("The page has no #root element.");
const root = createRoot(container);
// Rendered synchronously, so the first frame after this call already shows the screen.
const render = (node: ReactNode) => flushSync(() => root.render(<StrictMode>{node}</StrictMode>));

async function start(): Promise<void> {
  // The stores read the settings when first imported, and the settings need the shell facts.
  // The platform origin comes first so no platform request goes to the build's default.
  await Promise.all([loadShellPlatform(), loadHomeFolder(), loadOrigin()]);
  const { App } = await import("./App");
  void loadAuthToken();
  render(
    <AppErrorBoundary>
      <PaneHubProvider value={paneHub}>
        <App />
      </PaneHubProvider>
    </AppErrorBoundary>,
  );
}

start()
  .catch((e: unknown) => {
    console.error("[start] the application failed to load", e);
    render(<AppErrorScreen message={errorMessage(e)} />);
  })
  .finally(signalReadyAfterPaint);
