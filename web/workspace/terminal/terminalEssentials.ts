// What a terminal pane offers beside the shell: copy and paste with the desktop's keys,
// the find bar over the scrollback and the pane's own context menu. One per mounted
// terminal; the view draws the find bar and the menu from its state.
import type { ISearchOptions } from "@xterm/addon-search";

import { copyText, pasteIntoFocused } from "../../foundation/clipboard";
import { visibleHighlight } from "../../foundation/themeContrast";
import type { FullTheme } from "../../foundation/themes";
import { type TerminalKeyPress, terminalKeyAction } from "./terminalKeys";

/** The part of xterm's `Terminal` used here. */
export interface EssentialsTerminal {
  hasSelection(): boolean;
  getSelection(): string;
  clearSelection(): void;
  selectAll(): void;
  clear(): void;
  focus(): void;
  attachCustomKeyEventHandler(handler: (event: KeyboardEvent) => boolean): void;
}

/** The part of the search add-on used here. */
export interface EssentialsSearch {
  findNext(term: string, options?: ISearchOptions): boolean;
  findPrevious(term: string, options?: ISearchOptions): boolean;
  clearDecorations(): void;
  onDidChangeResults(
    listener: (event: { resultIndex: number; resultCount: number }) => void,
  ): { dispose(): void };
}

export interface EssentialsClipboard {
  copyText(text: string): boolean;
  pasteIntoFocused(): boolean;
}

export interface FindResults {
  /** 0-based; -1 when nothing is selected. */
  index: number;
  count: number;
}

export interface EssentialsState {
  findOpen: boolean;
  /** Rises each time the find bar is asked for, so an open bar takes the focus again. */
  findRequests: number;
  /** Null until a search ran. */
  results: FindResults | null;
  /** Where the context menu opens, in client pixels; null when it is closed. */
  menu: { x: number; y: number } | null;
}

export type FindStep = "next" | "previous" | "refine";

export interface FindQuery {
  text: string;
  caseSensitive: boolean;
}

/** Match colours of the find bar, from the theme. */
export interface FindColours {
  match: string;
  activeMatch: string;
}

/** Matches tinted with the second accent, the current one with the first, stronger. */
export function findColours(theme: FullTheme): FindColours {
  const { background, foreground } = theme.terminal;
  return {
    match: visibleHighlight(background, theme.ui.accentRed, foreground).background,
    activeMatch: visibleHighlight(background, theme.ui.accentOrange, foreground, { visible: 3 })
      .background,
  };
}

const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"]);

const CLOSED: EssentialsState = { findOpen: false, findRequests: 0, results: null, menu: null };

export class TerminalEssentials {
  private state: EssentialsState = CLOSED;
  private readonly listeners = new Set<() => void>();
  private readonly cleanups: (() => void)[] = [];
  private disposed = false;

  constructor(
    private readonly terminal: EssentialsTerminal,
    private readonly search: EssentialsSearch,
    private readonly colours: () => FindColours,
    private readonly clipboard: EssentialsClipboard = { copyText, pasteIntoFocused },
  ) {
    terminal.attachCustomKeyEventHandler((event) => this.handleKey(event));
    const results = search.onDidChangeResults(({ resultIndex, resultCount }) =>
      this.update({ results: { index: resultIndex, count: resultCount } }),
    );
    this.cleanups.push(() => results.dispose());
  }

  /** Right-clicks on `element` open this menu instead of the web view's. */
  takeContextMenu(element: HTMLElement): void {
    const onMenu = (event: MouseEvent): void => {
      event.preventDefault();
      this.openMenu(event.clientX, event.clientY);
    };
    element.addEventListener("contextmenu", onMenu);
    this.cleanups.push(() => element.removeEventListener("contextmenu", onMenu));
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly snapshot = (): EssentialsState => this.state;

  /** For the terminal's key handler: false keeps the key from the shell. */
  handleKey(event: TerminalKeyPress & { preventDefault(): void }): boolean {
    const action = terminalKeyAction(event, this.terminal.hasSelection());
    if (action === null) {
      // A selection left over from before would turn the next Ctrl+C into a copy instead
      // of the interrupt the user reaches for: typing lets go of it.
      if (event.type === "keydown" && !MODIFIER_KEYS.has(event.key)) this.terminal.clearSelection();
      return true;
    }
    // The web view has editing bindings of its own for some of these (Shift+Insert pastes).
    event.preventDefault();
    if (event.type !== "keydown") return false;
    if (action === "copy") {
      const plainCtrlC = event.key.toLowerCase() === "c" && !event.shiftKey;
      this.copy();
      // Ctrl+C is the interrupt again once its copy is done.
      if (plainCtrlC) this.terminal.clearSelection();
    } else if (action === "paste") {
      this.paste();
    } else {
      this.openFind();
    }
    return false;
  }

  hasSelection(): boolean {
    return this.terminal.hasSelection();
  }

  focusTerminal(): void {
    this.terminal.focus();
  }

  /** Copies the selection; false when there is none or the clipboard refused. */
  copy(): boolean {
    const text = this.terminal.getSelection();
    if (text === "") return false;
    const copied = this.clipboard.copyText(text);
    if (!copied) console.warn("[TERM] the clipboard refused the copy");
    return copied;
  }

  /** Pastes into the terminal through its own paste handling (bracketed paste, images). */
  paste(): void {
    this.terminal.focus();
    if (!this.clipboard.pasteIntoFocused()) console.warn("[TERM] the clipboard refused the paste");
  }

  selectAll(): void {
    this.terminal.selectAll();
  }

  /** Clears the screen and the scrollback; the prompt line stays. */
  clear(): void {
    this.terminal.clear();
    this.search.clearDecorations();
  }

  openFind(): void {
    this.update({ findOpen: true, findRequests: this.state.findRequests + 1, menu: null });
  }

  closeFind(): void {
    if (!this.state.findOpen) return;
    this.search.clearDecorations();
    this.update({ findOpen: false, results: null });
    this.terminal.focus();
  }

  /**
   * Moves to the next or the previous match, or, while the text is being typed, refines the
   * current one; an empty text clears the highlights.
   */
  find(query: FindQuery, step: FindStep = "next"): void {
    if (query.text === "") {
      this.search.clearDecorations();
      this.update({ results: null });
      return;
    }
    const { match, activeMatch } = this.colours();
    const options: ISearchOptions = {
      caseSensitive: query.caseSensitive,
      incremental: step === "refine",
      decorations: {
        matchBackground: match,
        matchOverviewRuler: match,
        activeMatchBackground: activeMatch,
        activeMatchColorOverviewRuler: activeMatch,
      },
    };
    const found =
      step === "previous"
      ? this.search.findPrevious(query.text, options)
      : this.search.findNext(query.text, options);
    if (!found) this.update({ results: { index: -1, count: 0 } });
  }

  openMenu(x: number, y: number): void {
    this.update({ menu: { x, y } });
  }

  closeMenu(): void {
    if (this.state.menu !== null) this.update({ menu: null });
  }

  dispose(): void {
    this.disposed = true;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.listeners.clear();
  }

  private update(change: Partial<EssentialsState>): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }
}
