// What the service says about the signed-in account: credits, plan and e-mail. Memory
// only; it follows the token.
import { getAuthToken, loadAuthToken, onAuthTokenChange, setAuthToken } from "./authToken";
import { loadOrigin } from "./origin";

export interface AccountInfo {
  credits: number;
  plan: string;
  email?: string;
}

export const ACCOUNT_TIMEOUT_MS = 15_000;

type InfoListener = (info: AccountInfo | null) => void;

let info: AccountInfo | null = null;
let inFlight: Promise<void> | null = null;
const listeners = new Set<InfoListener>();

function setInfo(next: AccountInfo | null): void {
  info = next;
  for (const listener of [...listeners]) {
    try {
      listener(next);
    } catch (e) {
      console.error("[auth] an account listener failed", e);
    }
  }
}

function accountOf(body: unknown): AccountInfo | null {
  if (typeof body !== "object" || body === null) return null;
  const record = body as Record<string, unknown>;
  if (typeof record.credits !== "number" || typeof record.plan !== "string") return null;
  return record as unknown as AccountInfo;
}

// A fetch joined by a caller after the token changed answers for the old token: fetch
// again until the answer is for the token that is current.
async function fetchCurrentAccount(): Promise<void> {
  await loadAuthToken();
  for (;;) {
    const token = getAuthToken();
    await fetchAccount(token);
    if (getAuthToken() === token) return;
  }
}

async function fetchAccount(token: string | null): Promise<void> {
  if (token === null) {
    setInfo(null);
    return;
  }
  const origin = await loadOrigin();
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), ACCOUNT_TIMEOUT_MS);
  try {
    const reply = await fetch(`${origin}/api/me/credits`, {
      headers: { Authorization: `Bearer ${token}` },
      signal: abort.signal,
    });
    if (reply.status === 401) {
      // Only the token the request carried is refused; a newer one stays.
      if (getAuthToken() === token) setAuthToken(null);
      return;
    }
    if (!reply.ok) return;
    const account = accountOf(await reply.json());
    if (account && getAuthToken() === token) setInfo(account);
  } catch {
    // Offline, timed out or not JSON: the last known figures stay.
  } finally {
    clearTimeout(timer);
  }
}

/** Fetches the account record; while one fetch runs, callers share it. */
export function refreshAccountInfo(): Promise<void> {
  inFlight ??= fetchCurrentAccount().finally(() => {
    inFlight = null;
  });
  return inFlight;
}

export function getAccountInfo(): AccountInfo | null {
  return info;
}

export function onAccountInfoChange(listener: InfoListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

onAuthTokenChange((token) => {
  if (token === null) setInfo(null);
  else void refreshAccountInfo();
});

/** Test seam. */
export function resetAccountInfoForTests(): void {
  info = null;
  inFlight = null;
}
