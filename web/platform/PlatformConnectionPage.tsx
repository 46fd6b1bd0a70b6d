// The settings page that connects the application to the account: the browser sign-in,
// a pasted API key, disconnecting and a connection test.
import { RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";

import { errorMessage } from "../foundation/ipc";
import { ConnectionRow } from "./AccountPage";
import { setAuthToken } from "./authToken";
import { platformHostName } from "./origin";
import { platformApi, type Project } from "./platformApi";
import { startSignIn } from "./signIn";
import { useIsConnected } from "./useAccount";
import "./platform.css";

export const MANUAL_KEY_FLAG = "platform-manual-key";
export const MIN_KEY_LENGTH = 8;

export interface PlatformConnectionPageProps {
  /** Tells the dialog whether the key field holds text that is not saved. */
  reportUnsavedKey?(flag: string, dirty: boolean): void;
}

export function PlatformConnectionPage({ reportUnsavedKey }: PlatformConnectionPageProps) {
  const connected = useIsConnected();
  const [keyText, setKeyText] = useState("");
  const [checking, setChecking] = useState(false);
  const [testing, setTesting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [projects, setProjects] = useState<readonly Project[] | null>(null);

  const dirty = !connected && keyText.trim() !== "";
  useEffect(() => {
    reportUnsavedKey?.(MANUAL_KEY_FLAG, dirty);
  }, [dirty, reportUnsavedKey]);
  useEffect(() => () => reportUnsavedKey?.(MANUAL_KEY_FLAG, false), [reportUnsavedKey]);

  const key = keyText.trim();

  const useKey = async () => {
    setChecking(true);
    setError(null);
    try {
      const listed = await platformApi.listProjects(key);
      setAuthToken(key);
      setProjects(Array.isArray(listed) ? listed : []);
      setKeyText("");
    } catch (e) {
      setError(`Key rejected by ${platformHostName()} — ${errorMessage(e)}`);
    } finally {
      setChecking(false);
    }
  };

  const testConnection = async () => {
    setTesting(true);
    setError(null);
    try {
      const listed = await platformApi.listProjects();
      setProjects(Array.isArray(listed) ? listed : []);
    } catch (e) {
      setProjects(null);
      setError(errorMessage(e));
    } finally {
      setTesting(false);
    }
  };

  const connect = () => {
    setError(null);
    startSignIn().catch((e: unknown) => setError(errorMessage(e)));
  };

  return (
    <div className="platform-page">
      <h3 className="platform-page-title">Platform Connection</h3>
      <p className="platform-page-subtitle">Connect this app to your Tarsel account.</p>
      <dl className="platform-rows">
        <ConnectionRow label="Connection" connected={connected} />
      </dl>
      <div className="platform-actions">
        {connected ? (
          <button type="button" className="platform-button" onClick={() => setAuthToken(null)}>
            Disconnect
          </button>
        ) : (
          <button type="button" className="platform-button is-primary" onClick={connect}>
            Connect to Tarsel
          </button>
        )}
        <button
          type="button"
          className="platform-button"
          disabled={!connected || testing}
          onClick={() => void testConnection()}
        >
          <RefreshCw size={12} aria-hidden className={testing ? "platform-spin" : undefined} />
          {" Test connection"}
        </button>
      </div>
      {!connected && (
        <form
          className="platform-key"
          onSubmit={(event) => {
            event.preventDefault();
            if (key.length >= MIN_KEY_LENGTH && !checking) void useKey();
          }}
        >
          <input
            type="password"
            className="platform-key-input"
            placeholder="…or paste an API key"
            aria-label="API key"
            autoComplete="off"
            spellCheck={false}
            value={keyText}
            onChange={(event) => setKeyText(event.target.value)}
          />
          <button
            type="submit"
            className="platform-button"
            disabled={key.length < MIN_KEY_LENGTH || checking}
          >
            {checking ? "Checking…" : "Use key"}
          </button>
        </form>
      )}
      {error !== null && <p className="platform-error" role="alert">{`⚠ ${error}`}</p>}
      {projects !== null && (
        <div className="platform-projects">
          {projects.length === 0 ? (
            <p>No projects yet.</p>
          ) : (
            <>
              <p className="platform-caption">Projects</p>
              <ul>
                {projects.map((p) => (
                  <li key={p.id}>{`• ${p.name}`}</li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}
    </div>
  );
}
