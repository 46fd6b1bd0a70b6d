// Copies a finished message; shows for a moment whether the clipboard took it.
import { Check, Copy } from "lucide-react";
import { useEffect, useState } from "react";

import { copyText } from "../foundation/clipboard";

export const COPIED_MS = 1_200;
export const COPY_FAILED_MS = 2_000;

type CopyState = "idle" | "copied" | "failed";

const FACES: Record<CopyState, { label: string; tooltip: string }> = {
  idle: { label: "Copy message", tooltip: "Copy" },
  copied: { label: "Copied", tooltip: "Copied" },
  failed: { label: "Copy failed", tooltip: "Could not copy - the clipboard was unavailable" },
};

export function CopyButton({ text }: { text: string }) {
  const [state, setState] = useState<CopyState>("idle");
  useEffect(() => {
    if (state === "idle") return;
    const timer = setTimeout(() => setState("idle"), state === "copied" ? COPIED_MS : COPY_FAILED_MS);
    return () => clearTimeout(timer);
  }, [state]);
  const face = FACES[state];
  return (
    <button
      type="button"
      className={`hv-chat-copy${state === "failed" ? " hv-chat-copy-failed" : ""}`}
      aria-label={face.label}
      title={face.tooltip}
      onClick={() => setState(copyText(text) ? "copied" : "failed")}
    >
      {state === "copied" ? <Check size={12} aria-hidden="true" /> : <Copy size={12} aria-hidden="true" />}
    </button>
  );
}
