// The dialog that hands a terminal pane over to another agent CLI: the brief on the left,
// the optional instruction and the target CLIs on the right.
import { X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

import { copyText } from "../../foundation/clipboard";
import { readRepoState } from "../../git/gitLayer";
import type { RepoState } from "../../git/types";
import { isPaneWorking } from "../../workspace/blocks/status";
import { paneBlocks, usePaneBlockList } from "../../workspace/paneBlocks";
import type { Pane } from "../../workspace/records";
import { injectIntoPane } from "../../workspace/terminal/paneInput";
import { saveIntoWorkFolder } from "../../workspace/terminal/workFolder";
import { useWorkspaceStore } from "../../workspace/workspaceStore";
import { KNOWN_AGENT_CLIS, type KnownAgentCli } from "../agentConfig";
import { buildBrief } from "./brief";
import { handOff, type HandoffDeps } from "./handoff";
import "./handoff.css";

const COPIED_MS = 1600;
// Typing in the instruction field rebuilds the brief once the typing pauses.
const ASK_SETTLE_MS = 300;

interface HandoffDialogProps {
  tabId: string;
  pane: Pane;
  onClose(): void;
}

function copyQuietly(text: string): boolean {
  try {
    return copyText(text);
  } catch {
    return false;
  }
}

/** The services a hand-off from `tabId` uses in the running page. */
function pageDeps(tabId: string): HandoffDeps {
  const store = useWorkspaceStore.getState;
  return {
    inFront: () => store().activeTabId === tabId,
    save: saveIntoWorkFolder,
    copy: copyQuietly,
    inject: injectIntoPane,
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    launch: (options) => {
      // The pane to replace must be in the active tab; bring it back if it was left meanwhile.
      if (store().activeTabId !== tabId) store().switchTab(tabId);
      store().launchCliInPane(options);
    },
    now: Date.now,
  };
}

/** The brief for the current instruction, rebuilt when it changes; null until the first. */
function useBrief(pane: Pane, ask: string): { brief: string | null; building: boolean } {
  const [brief, setBrief] = useState<string | null>(null);
  const [building, setBuilding] = useState(true);
  const first = useRef(true);
  const { id, cwd, agentConfig } = pane;

  useEffect(() => {
    let current = true;
    setBuilding(true);
    const build = async () => {
      // A brief without the repository beats a dialog that can never close.
      const repo = await readRepoState(cwd).catch((): RepoState => ({ isRepo: false }));
      if (!current) return;
      const context = {
        cwd,
        agentName: agentConfig?.name,
        cliCommand: agentConfig?.cliCommand,
        ask,
        snapshot: paneBlocks(id),
      };
      setBrief(buildBrief(context, repo, new Date()));
      setBuilding(false);
    };
    const delay = first.current ? 0 : ASK_SETTLE_MS;
    first.current = false;
    const timer = setTimeout(() => void build(), delay);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [id, cwd, agentConfig?.name, agentConfig?.cliCommand, ask]);

  return { brief, building };
}

export function HandoffDialog({ tabId, pane, onClose }: HandoffDialogProps) {
  const [ask, setAsk] = useState("");
  const { brief, building } = useBrief(pane, ask);
  const [handing, setHanding] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const working = isPaneWorking(usePaneBlockList(pane.id));

  const name = pane.agentConfig?.name.trim() || "this terminal";
  const paneCommand = pane.agentConfig?.cliCommand.trim() ?? "";
  const targets = KNOWN_AGENT_CLIS.filter((row) => row.command !== paneCommand);
  const folder = pane.cwd?.trim() ? pane.cwd : undefined;
  const locked = building || handing;
  const dismiss = useCallback(() => {
    if (!locked) onClose();
  }, [locked, onClose]);

  useEffect(() => {
    // Capturing, so the key reaches neither the terminal underneath nor its agent.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      event.preventDefault();
      dismiss();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [dismiss]);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = () => {
    if (brief !== null && copyQuietly(brief)) setCopied(true);
  };

  const pick = async (target: KnownAgentCli) => {
    if (brief === null || locked) return;
    setHanding(true);
    setError(null);
    try {
      await handOff(pageDeps(tabId), pane, target, brief);
      onClose();
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
      setHanding(false);
    }
  };

  const footer =
    error ??
    (handing
      ? `Saving the brief and stopping ${name}…`
      : `The brief is saved next to your work and copied to the clipboard. ${name}${
          working ? " is still working and will be stopped" : " will be stopped"
        }, and the agent you pick takes over this pane. It starts a fresh session on your own account, so it reads the brief on your quota.`);

  return createPortal(
    <div
      className="hv-handoff-backdrop hv-fade-in"
      onMouseDown={(event) => event.target === event.currentTarget && dismiss()}
    >
      <section
        className="hv-handoff-dialog hv-glass hv-pop-in"
        role="dialog"
        aria-modal="true"
        aria-label={`Hand off ${name}`}
      >
        <header className="hv-handoff-head">
          <div>
            <h2 className="hv-handoff-title">Hand off {name}</h2>
            <p className="hv-handoff-folder">{folder ?? "no folder"}</p>
          </div>
          <button
            type="button"
            className="hv-iconbtn"
            aria-label="Close"
            title="Close"
            disabled={locked}
            onClick={onClose}
          >
            <X size={14} aria-hidden="true" />
          </button>
        </header>
        <div className="hv-handoff-body">
          <div className="hv-handoff-brief">
            <div className="hv-handoff-label-row">
              <span className="hv-handoff-label">Brief</span>
              <button type="button" className="frame-button" disabled={brief === null} onClick={copy}>
                {copied ? "Copied" : "Copy brief"}
              </button>
            </div>
            <pre className="hv-handoff-text" aria-label="Brief text">
              {brief ?? "Reading git state and terminal output…"}
            </pre>
          </div>
          <div className="hv-handoff-side">
            <label className="hv-handoff-label">
              What next? <span className="hv-handoff-optional">(optional)</span>
              <input
                className="hv-handoff-field"
                placeholder="Finish the failing test"
                value={ask}
                onChange={(event) => setAsk(event.target.value)}
                autoFocus
              />
            </label>
            <span className="hv-handoff-label">Hand off to</span>
            <ul className="hv-handoff-targets">
              {targets.map((target) => (
                <li key={target.command}>
                  <button
                    type="button"
                    className="hv-handoff-target"
                    disabled={locked}
                    title={`Run ${target.command} in ${folder ?? "this folder"} and give it the brief`}
                    onClick={() => void pick(target)}
                  >
                    <span>{target.label}</span>
                    <code>{target.command}</code>
                  </button>
                </li>
              ))}
            </ul>
          </div>
        </div>
        <footer className={error ? "hv-handoff-foot hv-handoff-error" : "hv-handoff-foot"} role={error ? "alert" : undefined}>
          {footer}
        </footer>
      </section>
    </div>,
    document.body,
  );
}
