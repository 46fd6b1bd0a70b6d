// Draws a terminal pane's find bar and context menu from its essentials' state.
import { useSyncExternalStore } from "react";
import { createPortal } from "react-dom";

import { TerminalContextMenu } from "./TerminalContextMenu";
import type { TerminalEssentials } from "./terminalEssentials";
import { TerminalFindBar } from "./TerminalFindBar";
import "./terminalEssentials.css";

export function TerminalEssentialsLayer({ essentials }: { essentials: TerminalEssentials }) {
  const state = useSyncExternalStore(essentials.subscribe, essentials.snapshot);
  return (
    <>
      {state.findOpen && (
        <TerminalFindBar
          essentials={essentials}
          results={state.results}
          requests={state.findRequests}
        />
      )}
      {state.menu !== null &&
        // Over everything, whatever the pane's own stacking and clipping.
        createPortal(
          <TerminalContextMenu
            essentials={essentials}
            x={state.menu.x}
            y={state.menu.y}
            hasSelection={essentials.hasSelection()}
          />,
          document.body,
        )}
    </>
  );
}
