// The settings page that shows the connected account: status, e-mail, plan and credits.
import { useEffect } from "react";

import { refreshAccountInfo } from "./accountInfo";
import { platformHostName } from "./origin";
import { formatCredits, useAccountInfo, useIsConnected } from "./useAccount";
import "./platform.css";

function retry(): void {
  void refreshAccountInfo();
}

export function AccountPage() {
  const connected = useIsConnected();
  const account = useAccountInfo();
  useEffect(retry, []);

  return (
    <div className="platform-page">
      <h3 className="platform-page-title">Account</h3>
      <dl className="platform-rows">
        <ConnectionRow label="Status" connected={connected} />
        {connected && account !== null && (
          <>
            {typeof account.email === "string" && (
              <div className="platform-row">
                <dt>Email</dt>
                <dd>{account.email}</dd>
              </div>
            )}
            <div className="platform-row">
              <dt>Plan</dt>
              <dd>
                <span className="platform-chip">{account.plan}</span>
              </dd>
            </div>
            <div className="platform-row">
              <dt>Credits</dt>
              <dd>{formatCredits(account.credits)}</dd>
            </div>
          </>
        )}
        {connected && account === null && (
          <div className="platform-row">
            <dt>Plan</dt>
            <dd>
              <button type="button" className="platform-link" onClick={retry}>
                {`Couldn't reach ${platformHostName()}. Retry`}
              </button>
            </dd>
          </div>
        )}
      </dl>
    </div>
  );
}

export function ConnectionRow({ label, connected }: { label: string; connected: boolean }) {
  return (
    <div className="platform-row">
      <dt>{label}</dt>
      <dd className={connected ? "platform-on" : "platform-off"}>
        {connected ? "Connected" : "Not connected"}
      </dd>
    </div>
  );
}
