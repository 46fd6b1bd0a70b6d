// Feeds a recorded session to a block parser the way a terminal pane does.
import type { BlockParser } from "../parser";
import type { SessionEvent } from "./session";

export function replaySession(parser: BlockParser, events: readonly SessionEvent[]): void {
  for (const event of events) {
    if ("output" in event) parser.push(event.output);
    // The pane hands over each typed line when Enter is pressed; injected lines are not typed.
    else if ("input" in event) {
      for (const line of event.input.split("\r").slice(0, -1)) parser.setTypedCommand(line);
    } else if ("exit" in event) parser.processExited(event.exit);
  }
}
