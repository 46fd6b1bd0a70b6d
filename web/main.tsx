import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App";
import { errorMessage } from "./foundation/ipc";
import { startLaunchEvents } from "./foundation/launchStore";
import "./App.css";

// Listeners go in before anything renders so no start-up event is missed.
startLaunchEvents().catch((e: unknown) => {
  console.error(`Tarsel could not start listening for native events: ${errorMessage(e)}`);
});

const root = document.getElementById("root");
if (root === null) throw new Error("The page has no #root element.");
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
