// React views of the token holder and the account information.
import { useSyncExternalStore } from "react";

import { getAccountInfo, onAccountInfoChange, type AccountInfo } from "./accountInfo";
import { getAuthToken, onAuthTokenChange } from "./authToken";

const connectedNow = () => getAuthToken() !== null;

/** Whether a session token is held; follows sign-in and sign-out. */
export function useIsConnected(): boolean {
  return useSyncExternalStore(onAuthTokenChange, connectedNow);
}

export function useAccountInfo(): AccountInfo | null {
  return useSyncExternalStore(onAccountInfoChange, getAccountInfo);
}

/** The credit count with the locale's digit grouping. */
export function formatCredits(credits: number): string {
  return credits.toLocaleString();
}
