// One pane of the grid: a header with what it is and what can be done with it, the terminal
// (or the pane's other kind) as its body, and the status footer.
import {
  Bot,
  Columns2,
  Ellipsis,
  Globe,
  MessagesSquare,
  SquareTerminal,
  X,
  type LucideIcon,
} from "lucide-react";
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent,
  type RefObject,
} from "react";

import { HandoffDialog } from "../../agents/handoff/HandoffDialog";
import { MessageAgentPopover, PaneMailHandle, useCanMessageAgent } from "../../agents/mail/PaneMail";
import { AssistantPanel } from "../../assistant/AssistantPanel";
import { Popover } from "../../frame/Popover";
import { homeFolder } from "../../foundation/platform";
import { maybeSnapshot } from "../../git/checkpointStore";
import { paneBorderColor, paneStatus } from "../blocks/status";
import { BrowserView } from "../browser/BrowserView";
import { nextLargerLayout } from "../layouts";
import { usePaneBlockList } from "../paneBlocks";
import type { LayoutId, Pane, PaneKind } from "../records";
import { folderOrNone } from "../tabs";
import { TerminalPane } from "../terminal/TerminalPane";
import { useWorkspaceStore } from "../workspaceStore";
import { PaneFooter } from "./PaneFooter";
import { folderLabel, paneKind, paneTitle } from "./paneLabels";
import "./views.css";

export const SPLIT_LABEL = "Split this pane";
export const SPLIT_AT_MAXIMUM = "This layout is already at its maximum panes";

const KIND_BUTTONS: readonly { kind: PaneKind; label: string; icon: LucideIcon }[] = [
  { kind: "terminal", label: "Terminal", icon: SquareTerminal },
  { kind: "browser", label: "Browser preview", icon: Globe },
  { kind: "thread", label: "Thread", icon: MessagesSquare },
];

function kindIcon(pane: Pane): LucideIcon {
  const kind = paneKind(pane);
  if (kind === "terminal") return pane.agentConfig ? Bot : SquareTerminal;
  return KIND_BUTTONS.find((entry) => entry.kind === kind)?.icon ?? SquareTerminal;
}

interface HeaderButtonProps {
  label: string;
  icon: LucideIcon;
  onClick: () => void;
  /** Tooltip when it differs from the label. */
  tooltip?: string;
  pressed?: boolean;
  /** Stays focusable and keeps its tooltip, unlike a disabled button. */
  unavailable?: boolean;
  expanded?: boolean;
  buttonRef?: RefObject<HTMLButtonElement | null>;
  className?: string;
}

function HeaderButton(props: HeaderButtonProps) {
  const { icon: Icon, unavailable = false } = props;
  return (
    <button
      ref={props.buttonRef}
      type="button"
      className={`hv-pane-button hv-iconbtn${props.className ? ` ${props.className}` : ""}`}
      aria-label={props.label}
      title={props.tooltip ?? props.label}
      aria-pressed={props.pressed}
      aria-disabled={unavailable || undefined}
      aria-expanded={props.expanded}
      aria-haspopup={props.expanded === undefined ? undefined : "dialog"}
      onClick={unavailable ? undefined : props.onClick}
    >
      <Icon size={13} strokeWidth={1.8} aria-hidden="true" />
    </button>
  );
}

/** False until `delayMs` has passed; a delay of 0 or less is true at once. */
function useShownAfter(delayMs: number): boolean {
  const [shown, setShown] = useState(delayMs <= 0);
  useEffect(() => {
    if (shown) return;
    const timer = setTimeout(() => setShown(true), delayMs);
    return () => clearTimeout(timer);
  }, [shown, delayMs]);
  return shown;
}

/**
 * The pane as its terminal starts it: one without a folder starts in the home folder, like
 * any terminal, not in the application's own working folder. The record keeps no folder.
 */
export function startedPane(pane: Pane, home: string | undefined): Pane {
  if (folderOrNone(pane.cwd) !== undefined || home === undefined) return pane;
  return { ...pane, cwd: home };
}

function PaneBody(props: { tabId: string; pane: Pane; active: boolean; visible: boolean }) {
  const kind = paneKind(props.pane);
  const pane = useMemo(() => startedPane(props.pane, homeFolder()), [props.pane]);
  if (kind === "terminal") return <TerminalPane {...props} pane={pane} />;
  if (kind === "browser") return <BrowserView />;
  return (
    <div className="hv-pane-thread">
      <AssistantPanel />
    </div>
  );
}

export interface PaneFrameProps {
  tabId: string;
  layoutId: LayoutId;
  pane: Pane;
  active: boolean;
  /** The pane's tab is on screen. */
  visible: boolean;
  /** How long the body waits before it mounts (and its terminal starts). */
  showAfterMs?: number;
}

export function PaneFrame({ tabId, layoutId, pane, active, visible, showAfterMs = 0 }:
  PaneFrameProps) {
  const blocks = usePaneBlockList(pane.id);
  const status = useMemo(() => paneStatus(blocks), [blocks]);
  const worktreePath = pane.worktree?.path;
  // A finished command in a worktree leaves a checkpoint.
  useEffect(() => maybeSnapshot(pane.id, worktreePath, blocks), [pane.id, worktreePath, blocks]);
  const shown = useShownAfter(showAfterMs);
  const [menuOpen, setMenuOpen] = useState(false);
  const menuButton = useRef<HTMLButtonElement>(null);
  const closeMenu = useCallback(() => setMenuOpen(false), []);
  const [mailOpen, setMailOpen] = useState(false);
  const canMessage = useCanMessageAgent(pane.id);
  const [handoffOpen, setHandoffOpen] = useState(false);

  const store = useWorkspaceStore.getState;
  const title = paneTitle(pane);
  const Icon = kindIcon(pane);
  const kind = paneKind(pane);
  const canSplit = nextLargerLayout(layoutId) !== null;

  const activate = (event: PointerEvent<HTMLElement>) => {
    // Closing an inactive pane should not first move the focus onto it.
    if (event.target instanceof Element && event.target.closest(".hv-pane-close")) return;
    if (!active) store().setActivePaneIn(tabId, pane.id);
  };

  return (
    <section
      className={`hv-pane${active ? " hv-pane-active" : ""}${menuOpen ? " hv-pane-raised" : ""}`}
      style={{ borderColor: paneBorderColor(active, status.working) }}
      aria-label={title}
      data-pane-id={pane.id}
      onPointerDownCapture={activate}
    >
      <header className="hv-pane-header">
        <Icon className="hv-pane-kind-icon" size={13} strokeWidth={1.8} aria-hidden="true" />
        <span className="hv-pane-title">{title}</span>
        <PaneMailHandle paneId={pane.id} />
        <span className="hv-pane-folder" title={pane.cwd}>
          {folderLabel(pane.cwd)}
        </span>
        <span className="hv-pane-header-spacer" />
        <span className="hv-pane-kinds" role="group" aria-label="Pane kind">
          {KIND_BUTTONS.map((entry) => (
            <HeaderButton
              key={entry.kind}
              label={entry.label}
              icon={entry.icon}
              pressed={entry.kind === kind}
              onClick={() => store().setPaneKindIn(tabId, pane.id, entry.kind)}
            />
          ))}
        </span>
        <HeaderButton
          label={SPLIT_LABEL}
          tooltip={canSplit ? SPLIT_LABEL : SPLIT_AT_MAXIMUM}
          icon={Columns2}
          unavailable={!canSplit}
          onClick={() => store().splitPaneIn(tabId, pane.cwd)}
        />
        <span className="hv-pane-menu-anchor">
          <HeaderButton
            label="More actions"
            icon={Ellipsis}
            expanded={menuOpen}
            buttonRef={menuButton}
            onClick={() => setMenuOpen((open) => !open)}
          />
          {menuOpen && (
            <Popover
              label="More actions"
              className="hv-pane-menu"
              anchorRef={menuButton}
              onClose={closeMenu}
            >
              {canMessage && (
                <button
                  type="button"
                  role="menuitem"
                  className="hv-pane-menu-item"
                  onClick={() => {
                    setMenuOpen(false);
                    setMailOpen(true);
                  }}
                >
                  Message an agent…
                </button>
              )}
              {kind === "terminal" && (
                <button
                  type="button"
                  role="menuitem"
                  className="hv-pane-menu-item"
                  onClick={() => {
                    setMenuOpen(false);
                    setHandoffOpen(true);
                  }}
                >
                  Hand off…
                </button>
              )}
              {!canMessage && kind !== "terminal" && (
                <p className="hv-pane-menu-empty">No actions for this pane yet.</p>
              )}
            </Popover>
          )}
          {mailOpen && (
            <MessageAgentPopover paneId={pane.id} anchorRef={menuButton} onClose={() => setMailOpen(false)} />
          )}
        </span>
        <HeaderButton
          label="Close pane"
          icon={X}
          className="hv-pane-close"
          onClick={() => store().closePaneIn(tabId, pane.id)}
        />
      </header>
      <div className="hv-pane-body">
        {shown && <PaneBody tabId={tabId} pane={pane} active={active} visible={visible} />}
      </div>
      <PaneFooter pane={pane} status={status} />
      {handoffOpen && (
        <HandoffDialog tabId={tabId} pane={pane} onClose={() => setHandoffOpen(false)} />
      )}
    </section>
  );
}
