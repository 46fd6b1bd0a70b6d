// One command block in the rail. Blocks are replaced, never changed, while their
// output streams, so a card re-renders only when its own block object changes.
import { Check, Copy, Globe, LoaderCircle, X } from "lucide-react";
import { memo, useEffect, useMemo, useRef, useState } from "react";

import {
  BLOCK_TEXTS,
  blockDuration,
  blockStatusIcon,
  outputView,
  showOutputLabel,
  telemetryStrip,
} from "../blocks/present";
import { previewTooltip } from "../blocks/status";
import type { BlockTelemetry, CommandBlock } from "../blocks/types";

/** How long the copy button shows its check. */
const COPIED_MS = 1200;

interface BlockCardProps {
  block: CommandBlock;
  onOpenPreview?: (url: string) => void;
}

export const BlockCard = memo(function BlockCard({ block, onOpenPreview }: BlockCardProps) {
  const duration = blockDuration(block);
  const { previewUrl } = block;
  return (
    <li className="hv-block" data-state={block.state}>
      <div className="hv-block-head">
        <StatusIcon block={block} />
        <span className={`hv-block-command${block.command ? "" : " hv-block-no-command"}`}>
          {block.command || BLOCK_TEXTS.noCommand}
        </span>
        {previewUrl && onOpenPreview && (
          <button
            type="button"
            className="hv-block-action hv-block-preview"
            title={previewTooltip(previewUrl)}
            onClick={() => onOpenPreview(previewUrl)}
          >
            <Globe size={12} aria-hidden="true" /> Preview
          </button>
        )}
        {duration !== null && <span className="hv-block-duration">{duration}</span>}
        <CopyButton command={block.command} />
      </div>
      {block.telemetry && <Telemetry telemetry={block.telemetry} />}
      <BlockOutput output={block.output} />
    </li>
  );
});

function StatusIcon({ block }: { block: CommandBlock }) {
  const icon = blockStatusIcon(block);
  const label =
    icon === "running"
      ? "running"
      : icon === "unknown"
        ? BLOCK_TEXTS.unknownStatus
        : `exit status ${String(block.exitCode)}`;
  return (
    <span
      className={`hv-block-status hv-block-status-${icon}`}
      role="img"
      aria-label={label}
      title={label}
    >
      {icon === "running" && <LoaderCircle className="hv-block-spin" size={13} />}
      {icon === "success" && <Check size={13} />}
      {icon === "unknown" && <span className="hv-block-dot" />}
      {icon === "failure" && <X size={13} />}
    </span>
  );
}

function CopyButton({ command }: { command: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(command);
    } catch (e) {
      console.warn(`[blocks] copying the command failed: ${String(e)}`);
      return;
    }
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  const empty = command === "";
  const Icon = copied ? Check : Copy;
  return (
    <button
      type="button"
      className="hv-block-action hv-block-copy"
      aria-label={BLOCK_TEXTS.copyCommand}
      title={empty ? BLOCK_TEXTS.nothingToCopy : BLOCK_TEXTS.copyCommand}
      disabled={empty}
      onClick={() => void copy()}
    >
      <Icon size={12} aria-hidden="true" />
    </button>
  );
}

function Telemetry({ telemetry }: { telemetry: BlockTelemetry }) {
  const strip = telemetryStrip(telemetry);
  return (
    <div className="hv-block-telemetry">
      {strip.shellCommands && <div>{strip.shellCommands}</div>}
      {strip.working && (
        <div className="hv-block-working">
          <LoaderCircle className="hv-block-spin" size={11} aria-hidden="true" /> working
        </div>
      )}
      {strip.steps.map((step, i) => (
        <div key={i} className="hv-block-step">
          {step}
        </div>
      ))}
      {strip.autoMode && <div>{strip.autoMode}</div>}
      {strip.background && <div>{strip.background}</div>}
    </div>
  );
}

/** Long output starts collapsed, and is then not rendered at all until asked for. */
function BlockOutput({ output }: { output: string }) {
  const view = useMemo(() => outputView(output), [output]);
  // null until the user toggles: a growing output collapses once it gets long.
  const [choice, setChoice] = useState<boolean | null>(null);
  if (view.lines === 0) return null;
  const shown = choice ?? !view.collapsedByDefault;
  return (
    <div className="hv-block-output-area">
      {view.collapsedByDefault && (
        <button
          type="button"
          className="hv-block-toggle"
          aria-expanded={shown}
          onClick={() => setChoice(!shown)}
        >
          {shown ? BLOCK_TEXTS.hideOutput : showOutputLabel(view.lines)}
        </button>
      )}
      {shown && <pre className="hv-block-output hv-scroll-thin">{view.text}</pre>}
    </div>
  );
}
