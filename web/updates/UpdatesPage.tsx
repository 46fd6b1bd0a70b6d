// The Updates page of the settings dialog: the running version, the automatic-check
// setting, a manual check, and installing what it found.
import { RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";

import { getVersion } from "../foundation/appInfo";
import { errorMessage } from "../foundation/ipc";
import { relaunch } from "../foundation/process";
import { platformHostName } from "../platform/origin";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { passesUnsavedWorkCheck } from "./unsavedWork";
import { checkForUpdate, type Update } from "./updater";
import "./updates.css";

const PACKAGE_MANAGER = "managed by your package manager";

export function UpdatesPage(_props: { reportUnsavedKey(flag: string, dirty: boolean): void }) {
  const autoUpdate = useWorkspaceStore((state) => state.autoUpdate);
  const setAutoUpdate = useWorkspaceStore((state) => state.setAutoUpdate);
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [update, setUpdate] = useState<Update | null>(null);
  const [installing, setInstalling] = useState(false);

  useEffect(() => {
    let mounted = true;
    getVersion().then(
      (v) => mounted && setVersion(v),
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, []);

  const checkNow = async () => {
    setStatus(null);
    setUpdate(null);
    setChecking(true);
    try {
      const found = await checkForUpdate();
      setUpdate(found);
      setStatus(found === null ? "You're on the latest version." : `Update available: ${found.version}`);
    } catch (e) {
      console.error("[updater] check failed", e);
      // A copy installed by the system's package manager says where its updates come from.
      const message = errorMessage(e);
      setStatus(
        message.includes(PACKAGE_MANAGER) ? message : "Updater unavailable in this build (release-signed builds only).",
      );
    } finally {
      setChecking(false);
    }
  };

  const installNow = async () => {
    if (update === null || !passesUnsavedWorkCheck()) return;
    setInstalling(true);
    setStatus("Downloading update…");
    try {
      await update.downloadAndInstall();
      await relaunch();
    } catch (e) {
      console.error("[updater] the update failed", e);
      setStatus(`Update failed. Try again, or download the installer from ${platformHostName()}.`);
      setInstalling(false);
    }
  };

  return (
    <div className="updates-page">
      <h3 className="updates-title">Updates</h3>
      <p className="updates-subtitle">Keep Tarsel up to date automatically.</p>
      <dl className="updates-rows">
        <div className="updates-row">
          <dt>Current version</dt>
          <dd>{version ?? "—"}</dd>
        </div>
        <div className="updates-row">
          <dt>
            <label htmlFor="updates-auto">Automatic updates</label>
          </dt>
          <dd>
            <input
              id="updates-auto"
              type="checkbox"
              role="switch"
              checked={autoUpdate}
              onChange={(event) => setAutoUpdate(event.target.checked)}
            />
          </dd>
        </div>
      </dl>
      <div className="updates-actions">
        <button type="button" className="updates-button" disabled={checking} onClick={() => void checkNow()}>
          <RefreshCw size={12} aria-hidden className={checking ? "updates-spin" : undefined} />
          {" Check now"}
        </button>
        {update !== null && (
          <button
            type="button"
            className="updates-button is-primary"
            disabled={installing}
            onClick={() => void installNow()}
          >
            {installing ? "Installing…" : "Install and restart"}
          </button>
        )}
      </div>
      {status !== null && (
        <p className="updates-status" role="status">
          {status}
        </p>
      )}
    </div>
  );
}
