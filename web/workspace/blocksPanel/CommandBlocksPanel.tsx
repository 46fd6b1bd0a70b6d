// The rail's list of the active pane's command blocks, oldest first.
import { Rows3 } from "lucide-react";

import { BLOCK_TEXTS } from "../blocks/present";
import { usePaneBlockList } from "../paneBlocks";
import { useWorkspaceStore } from "../workspaceStore";
import { BlockCard } from "./BlockCard";
import "./blocksPanel.css";

interface CommandBlocksPanelProps {
  /** Opens a block's local address in the browser; without it no preview button shows. */
  onOpenPreview?: (url: string) => void;
}

export function CommandBlocksPanel({ onOpenPreview }: CommandBlocksPanelProps) {
  const paneId = useWorkspaceStore((state) => state.activePaneId());
  const blocks = usePaneBlockList(paneId);

  if (blocks.length === 0) {
    return (
      <div className="hv-rail-placeholder hv-fade-in">
        <Rows3 className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
        <p className="hv-blocks-empty-title">{BLOCK_TEXTS.emptyTitle}</p>
        <p>{BLOCK_TEXTS.emptyHint}</p>
      </div>
    );
  }
  return (
    <ol className="hv-blocks" aria-label={BLOCK_TEXTS.heading}>
      {blocks.map((block) => (
        <BlockCard key={block.id} block={block} onOpenPreview={onOpenPreview} />
      ))}
    </ol>
  );
}
