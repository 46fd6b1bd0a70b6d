// The token holder: the one session token of this installation. It lives in the
// credential store; earlier versions left it in the auth file or in local storage, and
// loading moves it from there into the credential store.
import { readStoredText, removeStoredText, storageKey } from "../foundation/persist";
import { deleteMember, fileHasContent, getMember, reloadFile } from "./authFile";
import { deleteCredential, readCredential, writeCredential } from "./native";

export const LEGACY_TOKEN_KEY = storageKey("auth.token");

type TokenListener = (token: string | null) => void;

let token: string | null = null;
let explicitlySet = false;
let loading: Promise<void> | null = null;
let writes: Promise<void> = Promise.resolve();
const listeners = new Set<TokenListener>();

function notify(): void {
  const value = token;
  for (const listener of [...listeners]) {
    try {
      listener(value);
    } catch (e) {
      console.error("[auth] a token listener failed", e);
    }
  }
}

const usable = (value: unknown): value is string => typeof value === "string" && value !== "";

async function legacyFileToken(): Promise<string | null> {
  const member = await getMember("token");
  if (member !== undefined) return usable(member) ? member : null;
  // The store may have opened before the file was written: look at the file itself.
  try {
    if (!(await fileHasContent())) return null;
    await reloadFile();
    const reloaded = await getMember("token");
    return usable(reloaded) ? reloaded : null;
  } catch (e) {
    console.error("[auth] tarsel-auth.json is non-empty but unreadable; treating as signed out", e);
    return null;
  }
}

async function readAndMigrate(): Promise<string | null> {
  const stored = await readCredential();
  if (usable(stored)) {
    removeStoredText(LEGACY_TOKEN_KEY);
    return stored;
  }
  let legacy = await legacyFileToken();
  if (legacy === null) {
    const text = readStoredText(LEGACY_TOKEN_KEY);
    legacy = usable(text) ? text : null;
  }
  if (legacy !== null) {
    await writeCredential(legacy);
    await deleteMember("token");
  }
  removeStoredText(LEGACY_TOKEN_KEY);
  return legacy;
}

async function load(): Promise<void> {
  try {
    const loaded = await readAndMigrate();
    if (!explicitlySet && loaded !== token) {
      token = loaded;
      notify();
    }
  } catch {
    // No credential store or auth file: a legacy value still signs in for this session.
    const text = readStoredText(LEGACY_TOKEN_KEY);
    if (!explicitlySet && token === null && usable(text)) {
      token = text;
      notify();
    }
  }
}

/** Loads the token once per page life; later calls return the same promise. */
export function loadAuthToken(): Promise<void> {
  loading ??= load();
  return loading;
}

export function getAuthToken(): string | null {
  return token;
}

export function isConnected(): boolean {
  return getAuthToken() !== null;
}

/** Signs in (a token) or out (null): listeners hear it at once, the store after earlier writes. */
export function setAuthToken(next: string | null): void {
  explicitlySet = true;
  token = next;
  notify();
  writes = writes
    .then(() => (next === null ? deleteCredential() : writeCredential(next)))
    .catch(() => {
      // The token stays set for this session; the next change writes again.
    });
}

export function onAuthTokenChange(listener: TokenListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Resolves once every queued credential write has run. */
export function settledWrites(): Promise<void> {
  return writes;
}

/** Test seam: a fresh page life (listeners stay registered). */
export function resetAuthTokenForTests(): void {
  token = null;
  explicitlySet = false;
  loading = null;
  writes = Promise.resolve();
}
