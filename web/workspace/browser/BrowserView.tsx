// A small browser for local previews: a toolbar, and the page in a sandboxed frame (or the
// start page). Each view keeps its own history and follows the preview requests made after
// it appeared.
import {
  ArrowLeft,
  ArrowRight,
  ExternalLink,
  Globe,
  RotateCw,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import { PLATFORM_ORIGIN, platformHost } from "../../foundation/platformOrigin";
import { START_PAGE } from "./address";
import {
  canGoBack,
  canGoForward,
  goThroughHistory,
  navigate,
  openingState,
  reload,
  setField,
  type BrowserState,
} from "./browserState";
import { openInWindow } from "./openInWindow";
import { usePreviewRequest } from "./previewRequest";
import "../../frame/views.css";
import "./browser.css";

export const BROWSER_TEXTS = {
  placeholder: "Enter a URL or localhost address…",
  startLead: "Enter a URL above — localhost dev servers preview here, next to your terminals.",
  startFraming: "Sites that refuse framing open in their own window instead.",
  frameTitle: "Embedded browser",
} as const;

/** The page may run its scripts and forms, but never reach the application around it. */
export const FRAME_SANDBOX = "allow-same-origin allow-scripts allow-forms allow-popups";

export function BrowserView() {
  const [state, setState] = useState<BrowserState>(() =>
    openingState(usePreviewRequest.getState().url));
  // Requests made before the view appeared are already in its opening state.
  const openTick = usePreviewRequest((request) => request.openTick);
  const seenTick = useRef(openTick);
  useEffect(() => {
    if (openTick === seenTick.current) return;
    seenTick.current = openTick;
    const { url } = usePreviewRequest.getState();
    if (url !== null) setState((current) => navigate(current, url));
  }, [openTick]);

  const onStartPage = state.address === START_PAGE;
  const popOut = (address: string) => void openInWindow(address, state.reloadTick);
  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    setState((current) => navigate(current, current.field));
  };

  return (
    <div className="hv-browser">
      <div className="hv-browser-toolbar" role="toolbar" aria-label="Browser">
        <ToolbarButton label="Back" icon={ArrowLeft} disabled={!canGoBack(state)}
          onClick={() => setState((current) => goThroughHistory(current, -1))} />
        <ToolbarButton label="Forward" icon={ArrowRight} disabled={!canGoForward(state)}
          onClick={() => setState((current) => goThroughHistory(current, 1))} />
        <ToolbarButton label="Reload" icon={RotateCw}
          onClick={() => setState(reload)} />
        <input
          className="hv-browser-address"
          type="text"
          aria-label="Address"
          placeholder={BROWSER_TEXTS.placeholder}
          spellCheck={false}
          autoComplete="off"
          value={state.field}
          onChange={(event) => {
            const field = event.target.value;
            setState((current) => setField(current, field));
          }}
          onKeyDown={onFieldKey}
        />
        <ToolbarButton label="Open in window" icon={ExternalLink}
          onClick={() => popOut(onStartPage ? PLATFORM_ORIGIN : state.address)} />
      </div>
      {onStartPage ? (
        <div className="hv-browser-start hv-fade-in">
          <Globe className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
          <p>{BROWSER_TEXTS.startLead}</p>
          <p>{BROWSER_TEXTS.startFraming}</p>
          <button type="button" className="hv-button hv-press"
            onClick={() => popOut(PLATFORM_ORIGIN)}>
            <ExternalLink size={13} aria-hidden="true" /> {platformHost()}
          </button>
        </div>
      ) : (
        <iframe
          key={state.reloadTick}
          className="hv-browser-frame"
          title={BROWSER_TEXTS.frameTitle}
          src={state.address}
          sandbox={FRAME_SANDBOX}
        />
      )}
    </div>
  );
}

interface ToolbarButtonProps {
  label: string;
  icon: LucideIcon;
  onClick: () => void;
  disabled?: boolean;
}

function ToolbarButton({ label, icon: Icon, onClick, disabled = false }: ToolbarButtonProps) {
  return (
    <button type="button" className="hv-icon-button hv-iconbtn" aria-label={label}
      title={label} disabled={disabled} onClick={onClick}>
      <Icon size={14} strokeWidth={1.8} aria-hidden="true" />
    </button>
  );
}
