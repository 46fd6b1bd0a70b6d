// Window-wide shortcuts, heard in the capture phase so that they win over terminals and editors.
import { useEffect } from "react";

import { openSettings, saveActiveEditor } from "./frameSeams";
import { globalKeyAction } from "./globalKeys";
import { pageZoom, setPageZoom } from "./pageZoom";

function onKeyDown(event: KeyboardEvent): void {
  const action = globalKeyAction(event, pageZoom());
  if (action === null) return;
  // The web view has its own meaning for all of these (reload, save page, zoom).
  event.preventDefault();
  switch (action.kind) {
    case "block-reload":
      // Cancelling the default is what stops the reload; Ctrl+R itself is the shells'
      // reverse history search, so the focused terminal still gets it.
      if (event.ctrlKey && !event.metaKey && event.key.toLowerCase() === "r") return;
      break;
    case "open-settings":
      openSettings();
      break;
    case "save-editor":
      // Without an editor to take it, the key still belongs to the focused terminal.
      if (!saveActiveEditor()) return;
      break;
    case "zoom":
      setPageZoom(action.zoom);
      break;
  }
  event.stopPropagation();
}

export function useGlobalKeys(target: Window = window): void {
  useEffect(() => {
    target.addEventListener("keydown", onKeyDown, true);
    return () => target.removeEventListener("keydown", onKeyDown, true);
  }, [target]);
}
