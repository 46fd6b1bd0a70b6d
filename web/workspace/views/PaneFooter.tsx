// The line under a pane: its status, folder, worktree branch, preview address and agent command.
import { GitBranch, Globe } from "lucide-react";

import {
  paneStatusTooltip,
  paneStatusWord,
  previewTooltip,
  statusDot,
  themeColor,
  type PaneStatus,
} from "../blocks/status";
import { openPreview } from "../browser/previewRequest";
import type { Pane } from "../records";
import { folderLabel } from "./paneLabels";

export function PaneFooter({ pane, status }: { pane: Pane; status: PaneStatus }) {
  const dot = statusDot(status);
  const word = paneStatusWord(status);
  const agent = pane.agentConfig;
  const preview = status.previewUrl;
  return (
    <footer className="hv-pane-footer">
      <span
        className={`hv-pane-status-dot${dot.pulsing ? " hv-pane-status-dot-pulsing" : ""}`}
        style={{ background: themeColor(dot.role) }}
        aria-hidden="true"
      />
      <span className={`hv-pane-footer-folder${agent ? " hv-pane-footer-folder-agent" : ""}`}>
        {folderLabel(pane.cwd)}
      </span>
      {pane.worktree && (
        <span className="hv-pane-footer-branch" title={pane.worktree.path}>
          <GitBranch size={11} strokeWidth={1.9} aria-hidden="true" />
          <span>{pane.worktree.branch}</span>
        </span>
      )}
      <span
        className="hv-pane-footer-word"
        data-status={word}
        title={paneStatusTooltip(status)}
      >
        {word}
      </span>
      {preview !== null && (
        <button
          type="button"
          className="hv-pane-footer-preview"
          title={previewTooltip(preview)}
          onClick={() => openPreview(preview)}
        >
          <Globe size={11} strokeWidth={1.9} aria-hidden="true" /> preview
        </button>
      )}
      {agent && (
        <span className="hv-pane-footer-command" title={agent.cliCommand}>
          {agent.cliCommand}
        </span>
      )}
    </footer>
  );
}
