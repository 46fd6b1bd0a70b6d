// What the mounted terminal panes of one page share: their live PTY sessions (all killed when
// the page goes away), the per-pane input and focus channels, the window refocus listener,
// the input forensics, the page's streaming mark and when the user last typed. The page creates one hub and hands it down; tests make their own.
import { createContext, useContext } from "react";

import { Forensics } from "./forensics";
import { InputActivity } from "./inputActivity";
import { LiveSessions } from "./liveSessions";
import { PaneChannels } from "./paneChannels";
import { StreamingMark } from "./streamingMark";
import { WindowRefocus } from "./windowRefocus";

export class PaneHub {
  readonly sessions = new LiveSessions();
  readonly channels = new PaneChannels();
  readonly forensics = new Forensics();
  readonly refocus = new WindowRefocus(this.channels, this.forensics);
  readonly streaming = new StreamingMark();
  readonly input = new InputActivity();
}

// Views rendered without a provider (component tests) share this one.
const PaneHubContext = createContext<PaneHub>(new PaneHub());

export const PaneHubProvider = PaneHubContext.Provider;

export function usePaneHub(): PaneHub {
  return useContext(PaneHubContext);
}
