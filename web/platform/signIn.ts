// The browser sign-in round trip: the login page gets a random state, and the token
// comes back on the application's URL scheme with that state. A link counts only
// while a sign-in is pending and only with the exact state.
import { deleteMember, getMember, setMember } from "./authFile";
import { setAuthToken } from "./authToken";
import { getCurrent, onOpenUrl, openInBrowser, openInWebViewWindow } from "./native";
import { loadOrigin } from "./origin";

export const APP_SCHEME = "tarselspace";
export const REDIRECT_ADDRESS = `${APP_SCHEME}://auth`;
export const LOGIN_STATE_KEY = "tarsel.auth.loginState";
export const PENDING_MEMBER = "pendingLoginState";
export const PENDING_LIFETIME_MS = 600_000;

const SCHEME_PREFIX = `${APP_SCHEME}://`;
// Stands in for the scheme so a standard URL parser reads the query.
const PLACEHOLDER_PREFIX = "https://tarsel-link.invalid/";

function sessionStore(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

function ignoring(action: () => void): void {
  try {
    action();
  } catch {
    // Session storage is a convenience; the auth file keeps the other copy.
  }
}

/** 16 random bytes as 32 lowercase hexadecimal characters. */
export function newLoginState(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export async function loginAddress(state: string): Promise<string> {
  const origin = await loadOrigin();
  return `${origin}/login?redirect=${encodeURIComponent(REDIRECT_ADDRESS)}&state=${encodeURIComponent(state)}`;
}

/** Starts a sign-in in the system browser (or, failing that, in a window of our own). */
export async function startSignIn(): Promise<void> {
  const state = newLoginState();
  ignoring(() => sessionStore()?.setItem(LOGIN_STATE_KEY, state));
  await setMember(PENDING_MEMBER, { state, exp: Date.now() + PENDING_LIFETIME_MS }).catch(() => {});
  const address = await loginAddress(state);
  try {
    await openInBrowser(address);
  } catch {
    await openInWebViewWindow(address);
  }
}

function firstParam(url: string, name: string): string | null {
  const match = new RegExp(`[?&]${name}=([^&]+)`).exec(url);
  const raw = match?.[1];
  if (raw === undefined) return null;
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

function tokenOf(url: string): string | null {
  try {
    return new URL(PLACEHOLDER_PREFIX + url.slice(SCHEME_PREFIX.length)).searchParams.get("token");
  } catch {
    return firstParam(url, "token");
  }
}

interface Pending {
  state: string;
  fromSession: boolean;
}

async function takeFileState(): Promise<string | null> {
  try {
    const pending = await getMember(PENDING_MEMBER);
    if (pending === undefined) return null;
    await deleteMember(PENDING_MEMBER);
    if (typeof pending !== "object" || pending === null) return null;
    const { state, exp } = pending as { state?: unknown; exp?: unknown };
    if (typeof state !== "string" || typeof exp !== "number" || Date.now() > exp) return null;
    return state;
  } catch {
    return null;
  }
}

async function pendingState(): Promise<Pending | null> {
  let fromSession: string | null = null;
  try {
    fromSession = sessionStore()?.getItem(LOGIN_STATE_KEY) ?? null;
  } catch {
    // Unreadable: the auth file's copy decides.
  }
  if (fromSession) return { state: fromSession, fromSession: true };
  const fromFile = await takeFileState();
  return fromFile === null ? null : { state: fromFile, fromSession: false };
}

/** Signs in with the token of a sign-in link, if the link answers the pending sign-in. */
export async function acceptAuthLink(url: string): Promise<void> {
  if (!url.startsWith(SCHEME_PREFIX)) return;
  const token = tokenOf(url);
  if (!token) return;

  const pending = await pendingState();
  if (pending === null) {
    console.warn("[auth] deep-link token with no pending login — ignoring");
    return;
  }
  if (firstParam(url, "state") !== pending.state) {
    console.warn("[auth] deep-link state mismatch — ignoring token");
    return;
  }
  if (pending.fromSession) {
    ignoring(() => sessionStore()?.removeItem(LOGIN_STATE_KEY));
    void deleteMember(PENDING_MEMBER).catch(() => {});
  }
  setAuthToken(token);
}

async function acceptEach(urls: readonly string[]): Promise<void> {
  for (const url of urls) await acceptAuthLink(url);
}

/**
 * Hands every sign-in link to `acceptAuthLink`: those opened while the application
 * runs and those it was launched with. Returns a function that stops listening.
 */
export function listenForAuthLinks(): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  void (async () => {
    try {
      const stop = await onOpenUrl((urls) => void acceptEach(urls).catch(() => {}));
      if (stopped) stop();
      else unlisten = stop;
    } catch {
      // Without deep links a pasted key still signs in.
    }
    try {
      const launched = await getCurrent();
      if (!stopped && launched) await acceptEach(launched);
    } catch {
      // As above.
    }
  })();
  return () => {
    stopped = true;
    unlisten?.();
  };
}
