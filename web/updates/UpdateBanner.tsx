// The banner under the title bar that offers an update found at start.
import { Download } from "lucide-react";
import { useEffect, useState } from "react";

import { relaunch } from "../foundation/process";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { passesUnsavedWorkCheck } from "./unsavedWork";
import { checkForUpdate, progressTracker, type Update } from "./updater";
import "./updates.css";

export type BannerPhase = "idle" | "downloading" | "ready" | "error";

export function UpdateBanner() {
  const autoUpdate = useWorkspaceStore((state) => state.autoUpdate);
  const [update, setUpdate] = useState<Update | null>(null);
  const [phase, setPhase] = useState<BannerPhase>("idle");
  const [progress, setProgress] = useState<number | null>(null);
  const [dismissed, setDismissed] = useState(false);

  // Once at start, and again whenever the setting is turned on; a failure stays silent.
  useEffect(() => {
    if (!autoUpdate) return;
    let mounted = true;
    checkForUpdate().then(
      (found) => {
        if (mounted && found !== null) setUpdate(found);
      },
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, [autoUpdate]);

  if (update === null || dismissed) return null;

  const install = async () => {
    if (!passesUnsavedWorkCheck()) return;
    setPhase("downloading");
    setProgress(null);
    try {
      await update.downloadAndInstall(progressTracker(setProgress));
      setPhase("ready");
    } catch (e) {
      console.error("[updater] the update failed", e);
      setPhase("error");
    }
  };

  return (
    <div className="update-banner hv-fade-in" role="status">
      <Download className="update-banner-icon" size={14} strokeWidth={2} aria-hidden />
      <span className="update-banner-text">{`Tarsel ${update.version} is available.`}</span>
      {phase === "ready" ? (
        <button
          type="button"
          className="update-banner-button hv-press"
          onClick={() => void relaunch().catch((e: unknown) => console.error("[updater] relaunch failed", e))}
        >
          Restart to update
        </button>
      ) : (
        <button
          type="button"
          className="update-banner-button hv-press"
          disabled={phase === "downloading"}
          onClick={() => void install()}
        >
          {phase === "downloading" ? "Downloading…" : "Update and restart"}
        </button>
      )}
      {phase === "downloading" && (
        <span
          className="update-banner-progress"
          role="progressbar"
          aria-label="Download progress"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress === null ? undefined : Math.round(progress * 100)}
        >
          <span style={{ width: `${Math.round((progress ?? 0) * 100)}%` }} />
        </span>
      )}
      {phase === "error" && <span className="update-banner-error">Update failed.</span>}
      <button type="button" className="update-banner-dismiss hv-press" onClick={() => setDismissed(true)}>
        Dismiss
      </button>
    </div>
  );
}
