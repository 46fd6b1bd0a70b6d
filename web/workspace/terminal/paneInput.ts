// The page-wide input channel of terminal panes: features that live outside the pane views
// (review comments, mail, prompts) type into a pane by its id. A mounted terminal pane
// registers here; text never submits by itself, since line breaks become spaces, and a
// sender that wants to submit sends a lone "\r" afterwards.
import { PaneChannels } from "./paneChannels";

const page = new PaneChannels();

/** The handler writes text into the pane's session. Returns the unregister function. */
export function registerPaneInput(paneId: string, handler: (text: string) => void): () => void {
  return page.registerInput(paneId, handler);
}

/**
 * Types text into every handler registered for the pane, CR, LF and CRLF each turned into
 * one space; a lone "\r" submits. False when no pane with that id is mounted.
 */
export function injectIntoPane(paneId: string, text: string): boolean {
  return page.inject(paneId, text);
}
