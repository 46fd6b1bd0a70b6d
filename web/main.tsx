import "./styles/fonts";
import "./styles/theme.css";

import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

import { errorMessage, signalReady } from "./foundation/ipc";
import { loadShellPlatform } from "./foundation/platform";
import { AppErrorBoundary, AppErrorScreen } from "./frame/ErrorScreens";
import { installErrorLoggers } from "./frame/errorLoggers";
import { startOpenFolderEvents } from "./frame/openFolder";
import { applyStoredZoom } from "./frame/pageZoom";

installErrorLoggers();
applyStoredZoom();

// Listeners first, then ready: the native side holds its start-up events until this call.
startOpenFolderEvents();
signalReady().catch((e: unknown) => {
  console.error(`[start] Tarsel could not start listening for native events: ${errorMessage(e)}`);
});

const container = document.getElementById("root");
if (container === null) throw new Error("The page has no #root element.");
const root = createRoot(container);
const render = (node: ReactNode) => root.render(<StrictMode>{node}</StrictMode>);

async function start(): Promise<void> {
  // The stores read the settings when first imported, and the settings need the shell facts.
  await loadShellPlatform();
  const { App } = await import("./App");
  render(
    <AppErrorBoundary>
      <App />
    </AppErrorBoundary>,
  );
}

start().catch((e: unknown) => {
  console.error("[start] the application failed to load", e);
  render(<AppErrorScreen message={errorMessage(e)} />);
});
