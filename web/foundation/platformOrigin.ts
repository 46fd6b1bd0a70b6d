// The platform service's web origin. The native side decides it (TARSEL_PLATFORM_ORIGIN at
// run time, else its build setting) and the page asks for it once at start-up; until then,
// and without a native side, the page's build setting (VITE_TARSEL_PLATFORM_ORIGIN) holds.
import { invoke } from "./ipc";

const BUILT_IN = "https://platform.tarsel.invalid";

/** `value` as an http(s) origin ("https://host[:port]"), or null when it is not one. */
export function originOf(value: unknown): string | null {
  if (typeof value !== "string") return null;
  try {
    const url = new URL(value.trim());
    return url.protocol === "https:" || url.protocol === "http:" ? url.origin : null;
  } catch {
    return null;
  }
}

const BUILD_SETTING = originOf(import.meta.env.VITE_TARSEL_PLATFORM_ORIGIN) ?? BUILT_IN;

/** The origin in force (a live binding: it changes once `loadPlatformOrigin` resolves). */
export let PLATFORM_ORIGIN = BUILD_SETTING;

let loading: Promise<string> | undefined;

/**
 * Adopts the origin the native side is configured with and resolves to the origin in
 * force. Asked once per page; an answer that is not an http(s) origin, or no answer,
 * keeps the build setting.
 */
export function loadPlatformOrigin(): Promise<string> {
  loading ??= invoke<unknown>("platform_origin").then(
    (value) => (PLATFORM_ORIGIN = originOf(value) ?? PLATFORM_ORIGIN),
    () => PLATFORM_ORIGIN,
  );
  return loading;
}

/** The origin in force, for callers that must not hold on to an early value. */
export function getPlatformOrigin(): string {
  return PLATFORM_ORIGIN;
}

/** The origin's host (with its port), as the interface names the service. */
export function platformHost(origin = getPlatformOrigin()): string {
  return new URL(origin).host;
}
