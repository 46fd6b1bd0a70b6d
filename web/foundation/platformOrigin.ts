// The platform service's web origin, a build setting (VITE_TARSEL_PLATFORM_ORIGIN) that
// matches the native build's TARSEL_PLATFORM_ORIGIN.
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

export const PLATFORM_ORIGIN =
  originOf(import.meta.env.VITE_TARSEL_PLATFORM_ORIGIN) ?? BUILT_IN;

/** The origin's host (with its port), as the interface names the service. */
export function platformHost(origin = PLATFORM_ORIGIN): string {
  return new URL(origin).host;
}
