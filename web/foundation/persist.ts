// The only door to local storage. Every domain store loads its record once
// through loadPersisted and writes it back through savePersisted; neither
// throws, and storage trouble reaches the user as at most one warning per
// page load.

export const STORAGE_PREFIX = "tarsel.";

export function storageKey(name: string): string {
  return STORAGE_PREFIX + name;
}

type WarningListener = (message: string) => void;

let warned = false;
let pendingWarning: string | null = null;
let warningListener: WarningListener | null = null;

function deliver(listener: WarningListener, message: string): void {
  try {
    listener(message);
  } catch {
    // A broken banner must not turn a storage warning into a crash.
  }
}

/** Raises a storage warning; only the first of a page's lifetime gets through. */
export function persistWarning(message: string): void {
  if (warned) return;
  warned = true;
  console.warn(`[persist] ${message}`);
  if (warningListener) deliver(warningListener, message);
  else pendingWarning = message;
}

/** Installs the single warning listener; a warning raised earlier is handed over now. */
export function onPersistWarning(listener: WarningListener): void {
  warningListener = listener;
  if (pendingWarning !== null) {
    const message = pendingWarning;
    pendingWarning = null;
    deliver(listener, message);
  }
}

function localStorageOrNull(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function backUp(key: string, raw: string): void {
  persistWarning(`Corrupt local data for "${key}" was reset (backed up to ${key}.corrupt).`);
  try {
    localStorageOrNull()?.setItem(`${key}.corrupt`, raw);
  } catch {
    // The backup is a courtesy; the store still starts from its defaults.
  }
}

/**
 * Returns the validated stored value, or `fallback`. `validate` returns the
 * (possibly normalised) value, or null/undefined to reject it; a rejected or
 * unparsable record is backed up under `<key>.corrupt` and left in place until
 * the domain next saves over it.
 */
export function loadPersisted<T>(
  key: string,
  validate: (value: unknown) => T | null | undefined,
  fallback: T,
): T {
  let raw: string | null;
  try {
    const storage = localStorageOrNull();
    if (!storage) return fallback;
    raw = storage.getItem(key);
  } catch {
    return fallback;
  }
  if (raw === null) return fallback;

  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    backUp(key, raw);
    return fallback;
  }
  let valid: T | null | undefined;
  try {
    valid = validate(parsed);
  } catch {
    valid = null;
  }
  if (valid === null || valid === undefined) {
    backUp(key, raw);
    return fallback;
  }
  return valid;
}

/** Writes `value` as JSON under `key`; failures become the one storage warning. */
export function savePersisted(key: string, value: unknown): void {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    persistWarning("Could not serialize local data to save it.");
    return;
  }
  if (text === undefined) return;
  try {
    const storage = localStorageOrNull();
    if (!storage) throw new Error("no local storage");
    storage.setItem(key, text);
  } catch {
    persistWarning("Local storage is full or unavailable — recent changes may not persist.");
  }
}

/** Reads a plain-text value (zoom, widths); any failure reads as missing. */
export function readStoredText(key: string): string | null {
  try {
    return localStorageOrNull()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a plain-text value, ignoring failures (these values are conveniences). */
export function writeStoredText(key: string, text: string): void {
  try {
    localStorageOrNull()?.setItem(key, text);
  } catch {
    // Losing a width or zoom value is not worth a warning.
  }
}

/** Removes a plain-text value, ignoring failures. */
export function removeStoredText(key: string): void {
  try {
    localStorageOrNull()?.removeItem(key);
  } catch {
    // A key that cannot be removed is left for the next start to try again.
  }
}

/**
 * Removes every key of ours (backups included) and reloads. Keys outside the
 * prefix — the voice companion's state — and session storage survive.
 */
export function resetLocalData(reload: () => void = () => globalThis.location?.reload()): void {
  try {
    const storage = localStorageOrNull();
    if (storage) {
      const ours: string[] = [];
      for (let i = 0; i < storage.length; i++) {
        const key = storage.key(i);
        if (key !== null && key.startsWith(STORAGE_PREFIX)) ours.push(key);
      }
      for (const key of ours) storage.removeItem(key);
    }
  } catch {
    // Reset is the last resort of the error screen: go on to the reload whatever happens.
  }
  reload();
}

/** Test seam: forget the warning state of this page load. */
export function resetPersistWarningsForTests(): void {
  warned = false;
  pendingWarning = null;
  warningListener = null;
}
