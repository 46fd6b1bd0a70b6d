// A terminal pane's body: the terminal component in the pane's cell, with one PTY session per
// pane id. The session logic lives in TerminalSession; this view owns the DOM side.
import { FitAddon } from "@xterm/addon-fit";
import { SearchAddon } from "@xterm/addon-search";
import { WebLinksAddon } from "@xterm/addon-web-links";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useEffect, useLayoutEffect, useRef, useState } from "react";

import { errorMessage } from "../../foundation/ipc";
import type { Pane } from "../records";
import { useWorkspaceStore } from "../workspaceStore";
import { CursorBlinkTimeout } from "./cursorBlink";
import { findPastedImage } from "./imagePaste";
import { findColours, TerminalEssentials } from "./terminalEssentials";
import { TerminalEssentialsLayer } from "./TerminalEssentialsLayer";
import { openTerminalLink, terminalLinkHandler } from "./terminalLinks";
import { usePaneHub } from "./paneHub";
import { registerPaneInput } from "./paneInput";
import { initialSize, TerminalSession } from "./terminalSession";
import { terminalOptions, terminalTheme } from "./xtermOptions";
import "./terminal.css";

export interface TerminalPaneProps {
  tabId: string;
  pane: Pane;
  active: boolean;
  /** False while the pane's tab is in the background. */
  visible: boolean;
}

const hasSize = (el: HTMLElement): boolean => el.clientWidth > 0 && el.clientHeight > 0;

const activePaneOfActiveTab = (): string | null =>
  useWorkspaceStore.getState().activeTab().activePaneId;

export function TerminalPane({ tabId, pane, active, visible }: TerminalPaneProps) {
  const frameRef = useRef<HTMLDivElement>(null);
  const screenRef = useRef<HTMLDivElement>(null);
  const sessionRef = useRef<TerminalSession | null>(null);
  const [essentials, setEssentials] = useState<TerminalEssentials | null>(null);
  const hub = usePaneHub();
  // Read by the session's timers and by the mount, which must not rerun for these.
  const paneRef = useRef(pane);
  const activeRef = useRef(active);
  const visibleRef = useRef(visible);
  useLayoutEffect(() => {
    paneRef.current = pane;
    activeRef.current = active;
    visibleRef.current = visible;
  });

  useEffect(() => {
    const frame = frameRef.current;
    const screen = screenRef.current;
    if (!frame || !screen) return;
    hub.forensics.install();
    const settings = useWorkspaceStore.getState();
    let terminal: Terminal;
    const fit = new FitAddon();
    const search = new SearchAddon();
    try {
      terminal = new Terminal({
        ...terminalOptions({
          fontFamily: settings.fontFamily,
          fontSize: settings.fontSize,
          colours: settings.theme().terminal,
        }),
        linkHandler: terminalLinkHandler,
      });
      terminal.loadAddon(fit);
      terminal.loadAddon(new WebLinksAddon((_event, uri) => openTerminalLink(uri)));
      terminal.loadAddon(search);
      terminal.open(screen);
    } catch (err) {
      const id = paneRef.current.id;
      console.error(`[TERM] terminal could not open in pane ${id}: ${errorMessage(err)}`);
      return;
    }
    // A cell without a size yet (hidden tab, first layout pass) would fit to 2×1.
    const fitToCell = (): void => {
      if (hasSize(screen)) fit.fit();
    };
    if (!hasSize(screen)) {
      const size = initialSize(0, 0);
      terminal.resize(size.cols, size.rows);
    }

    const session = new TerminalSession({
      pane: paneRef.current,
      shell: settings.shell,
      terminal,
      fit: fitToCell,
      isVisible: () => visibleRef.current && hasSize(screen),
      isActive: () => activeRef.current,
      respawnPane: (paneId) => useWorkspaceStore.getState().respawnPane(paneId),
      hub,
      outputPriority: () =>
        !visibleRef.current ? "hidden" : activeRef.current ? "focused" : "background",
    });
    sessionRef.current = session;
    const extras = new TerminalEssentials(terminal, search, () =>
      findColours(useWorkspaceStore.getState().theme()),
    );
    extras.takeContextMenu(frame);
    setEssentials(extras);

    const observer = new ResizeObserver(() => session.fitAndResize());
    observer.observe(screen);

    const onPaste = (event: ClipboardEvent): void => {
      const image = findPastedImage(event.clipboardData?.items);
      if (!image) return;
      // Ahead of the terminal's own paste, which would send the clipboard's text.
      event.preventDefault();
      event.stopPropagation();
      void session.pasteImage(image);
    };
    const onDragOver = (event: DragEvent): void => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
    };
    const onDrop = (event: DragEvent): void => {
      event.preventDefault();
      const data = event.dataTransfer;
      if (!data) return;
      const file = data.files[0] as (File & { path?: unknown }) | undefined;
      session.drop({
        uriList: data.getData("text/uri-list"),
        plain: data.getData("text/plain"),
        filePath: typeof file?.path === "string" ? file.path : null,
      });
      session.focus();
    };
    frame.addEventListener("paste", onPaste, { capture: true });
    frame.addEventListener("dragover", onDragOver);
    frame.addEventListener("drop", onDrop);
    const blink = new CursorBlinkTimeout((on) => (terminal.options.cursorBlink = on));
    const pokeBlink = (): void => blink.poke();
    const typed = terminal.onData(pokeBlink);
    frame.addEventListener("focusin", pokeBlink);
    frame.addEventListener("mousedown", pokeBlink);
    blink.poke();

    const unsubscribe = useWorkspaceStore.subscribe((state, prev) => {
      if (state.themeName !== prev.themeName) {
        terminal.options.theme = terminalTheme(state.theme().terminal);
      }
      if (state.fontSize !== prev.fontSize || state.fontFamily !== prev.fontFamily) {
        terminal.options.fontSize = state.fontSize;
        terminal.options.fontFamily = state.fontFamily;
        session.fitAndResize();
      }
    });
    const releaseRefocus = hub.refocus.hold(activePaneOfActiveTab);
    // Page-wide senders reach the session through its own input channel, which writes as
    // typing does and drops text once the shell has exited.
    const paneId = paneRef.current.id;
    const releaseInput = registerPaneInput(paneId, (text) => hub.channels.inject(paneId, text));

    return () => {
      releaseInput();
      releaseRefocus();
      unsubscribe();
      observer.disconnect();
      frame.removeEventListener("paste", onPaste, { capture: true });
      frame.removeEventListener("dragover", onDragOver);
      frame.removeEventListener("drop", onDrop);
      frame.removeEventListener("focusin", pokeBlink);
      frame.removeEventListener("mousedown", pokeBlink);
      typed.dispose();
      blink.dispose();
      sessionRef.current = null;
      extras.dispose();
      setEssentials(null);
      session.dispose();
      terminal.dispose();
    };
  }, [pane.id, hub]);

  useEffect(() => {
    if (active) sessionRef.current?.focus();
  }, [active]);

  useEffect(() => {
    if (active || visible) sessionRef.current?.showHeldOutput();
  }, [active, visible]);

  useEffect(() => {
    if (!visible || !activeRef.current) return;
    const next = requestAnimationFrame(() => sessionRef.current?.focus());
    return () => cancelAnimationFrame(next);
  }, [visible]);

  const press = (): void => {
    if (!activeRef.current) useWorkspaceStore.getState().setActivePaneIn(tabId, pane.id);
    sessionRef.current?.focus();
  };

  return (
    <div ref={frameRef} className="hv-terminal" onMouseDown={press}>
      <div ref={screenRef} className="hv-terminal-screen" />
      {essentials && <TerminalEssentialsLayer essentials={essentials} />}
    </div>
  );
}
