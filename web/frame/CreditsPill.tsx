// The account's credit balance in the title bar; without a connected account there is none.
import { Coins } from "lucide-react";
import { useEffect } from "react";

import { refreshAccountInfo } from "../platform/accountInfo";
import { openInBrowser } from "../platform/native";
import { platformOrigin } from "../platform/origin";
import { formatCredits, useAccountInfo, useIsConnected } from "../platform/useAccount";

function openBilling(): void {
  openInBrowser(`${platformOrigin()}/settings`).catch((e: unknown) => {
    console.warn("[auth] could not open the billing page", e);
  });
}

export function CreditsPill() {
  const connected = useIsConnected();
  const account = useAccountInfo();
  useEffect(() => {
    void refreshAccountInfo();
  }, []);
  if (!connected || account === null) return null;
  const credits = formatCredits(account.credits);
  return (
    <button
      type="button"
      className="credits-pill titlebar-no-drag hv-press"
      title={`${credits} credits · ${account.plan} plan — click to manage billing`}
      onClick={openBilling}
    >
      <Coins size={12} strokeWidth={1.75} aria-hidden />
      {credits}
    </button>
  );
}
