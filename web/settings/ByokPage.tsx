// The user's own provider keys, kept by the platform. A saved key never comes back in the
// clear: the service answers with a masked form, and the typed text is dropped once saved.
import { useEffect, useLayoutEffect, useRef, useState } from "react";

import { errorMessage } from "../foundation/ipc";
import { platformApi } from "../platform/platformApi";
import { useIsConnected } from "../platform/useAccount";
import { PageHeading } from "./controls";

export const BYOK_FLAG = "byok";
export const PROVIDERS = ["anthropic", "openai", "google", "groq", "openrouter"] as const;
export type Provider = (typeof PROVIDERS)[number];

/** How long an armed "Remove" waits for its second click. */
export const REMOVE_ARM_MS = 3_000;

type Status =
  | { kind: "idle" }
  | { kind: "saving" }
  | { kind: "saved" }
  | { kind: "error"; message: string };

const IDLE: Status = { kind: "idle" };

const failure = (e: unknown, fallback: string): Status => {
  const message = e === undefined || e === null ? "" : errorMessage(e);
  return { kind: "error", message: message.trim() === "" ? fallback : message };
};

const capitalised = (name: string) => name.charAt(0).toUpperCase() + name.slice(1);

type PerProvider<T> = Partial<Record<Provider, T>>;

export function ByokPage({ reportUnsavedKey }: { reportUnsavedKey(flag: string, dirty: boolean): void }) {
  const connected = useIsConnected();
  const [typed, setTyped] = useState<PerProvider<string>>({});
  const [masked, setMasked] = useState<PerProvider<string>>({});
  const [status, setStatus] = useState<PerProvider<Status>>({});
  const [armed, setArmed] = useState<Provider | null>(null);
  const disarmTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const setFor = <T,>(set: (f: (m: PerProvider<T>) => PerProvider<T>) => void, p: Provider, v: T | undefined) =>
    set((m) => ({ ...m, [p]: v }));

  useEffect(() => {
    if (!connected) return;
    let live = true;
    platformApi
      .listByokKeys()
      .then((reply) => {
        if (!live || !Array.isArray(reply?.keys)) return;
        const listed: PerProvider<string> = {};
        for (const key of reply.keys) {
          if ((PROVIDERS as readonly string[]).includes(key.provider) && typeof key.masked === "string") {
            listed[key.provider as Provider] = key.masked;
          }
        }
        setMasked(listed);
      })
      .catch(() => {
        // The cards still work; the saved keys are just not shown.
      });
    return () => {
      live = false;
    };
  }, [connected]);

  const dirty = PROVIDERS.some((p) => (typed[p] ?? "").trim() !== "");
  // Reported in the commit itself, so a close that follows the render never sees a stale flag.
  useLayoutEffect(() => reportUnsavedKey(BYOK_FLAG, dirty), [dirty, reportUnsavedKey]);
  useEffect(() => () => reportUnsavedKey(BYOK_FLAG, false), [reportUnsavedKey]);
  useEffect(() => () => clearTimeout(disarmTimer.current), []);

  const arm = (provider: Provider | null) => {
    clearTimeout(disarmTimer.current);
    setArmed(provider);
    if (provider !== null) disarmTimer.current = setTimeout(() => setArmed(null), REMOVE_ARM_MS);
  };

  const save = async (provider: Provider) => {
    const key = (typed[provider] ?? "").trim();
    if (!connected) {
      setFor(setStatus, provider, { kind: "error", message: "Connect to Tarsel first." });
      return;
    }
    setFor(setStatus, provider, { kind: "saving" });
    try {
      const reply = await platformApi.setByokKey(provider, key);
      setFor(setMasked, provider, typeof reply?.masked === "string" ? reply.masked : undefined);
      setFor(setTyped, provider, "");
      setFor(setStatus, provider, { kind: "saved" });
    } catch (e) {
      setFor(setStatus, provider, failure(e, "Save failed"));
    }
  };

  const remove = async (provider: Provider) => {
    if (armed !== provider) {
      arm(provider);
      return;
    }
    arm(null);
    setFor(setStatus, provider, { kind: "saving" });
    try {
      await platformApi.deleteByokKey(provider);
      setFor(setMasked, provider, undefined);
      setFor(setStatus, provider, IDLE);
    } catch (e) {
      setFor(setStatus, provider, failure(e, "Remove failed"));
    }
  };

  return (
    <div className="settings-page-body">
      <PageHeading title="BYOK — Bring Your Own Keys" subtitle="Calls using your key bypass credits entirely." />
      {PROVIDERS.map((provider) => {
        const text = typed[provider] ?? "";
        const state = status[provider] ?? IDLE;
        const saved = masked[provider];
        const saving = state.kind === "saving";
        return (
          <form
            key={provider}
            className="settings-card settings-byok"
            data-provider={provider}
            onSubmit={(event) => {
              event.preventDefault();
              if (text.trim() !== "" && !saving) void save(provider);
            }}
          >
            <div className="settings-byok-head">
              <span className="settings-byok-name">{capitalised(provider)}</span>
              <ByokStatus status={state} masked={saved} />
            </div>
            <div className="settings-byok-row">
              <input
                type="password"
                className="settings-input settings-byok-input"
                placeholder={`${provider} API key`}
                aria-label={`${provider} API key`}
                autoComplete="off"
                spellCheck={false}
                value={text}
                onChange={(event) => {
                  setFor(setTyped, provider, event.target.value);
                  setFor(setStatus, provider, IDLE);
                }}
              />
              <button type="submit" className="settings-button is-primary" disabled={text.trim() === "" || saving}>
                {saving ? "Saving…" : "Save"}
              </button>
              {saved !== undefined && (
                <button
                  type="button"
                  className={`settings-button${armed === provider ? " is-danger" : ""}`}
                  disabled={saving}
                  title={
                    armed === provider
                      ? `Click again to revoke the saved ${provider} key`
                      : `Revoke the saved ${provider} key`
                  }
                  onClick={() => void remove(provider)}
                >
                  {armed === provider ? "Confirm" : "Remove"}
                </button>
              )}
            </div>
          </form>
        );
      })}
    </div>
  );
}

function ByokStatus({ status, masked }: { status: Status; masked: string | undefined }) {
  if (status.kind === "error") {
    return (
      <span className="settings-byok-status is-error" role="alert">
        {status.message}
      </span>
    );
  }
  if (status.kind === "saved") return <span className="settings-byok-status is-saved">Saved ✓</span>;
  if (masked !== undefined) return <span className="settings-byok-status">{`saved · ${masked}`}</span>;
  return null;
}
