// The platform origin the application runs with. The build sets a default; the native
// side may run against another one, so it is asked once before the first request.
import * as originSetting from "../foundation/platformOrigin";

let current: string = originSetting.PLATFORM_ORIGIN;
let loading: Promise<string> | null = null;

/** Memoised: asks the native side once; any failure keeps the build's origin. */
export function loadOrigin(): Promise<string> {
  loading ??= (async () => {
    try {
      const loaded = originSetting.originOf(await originSetting.loadPlatformOrigin());
      if (loaded) current = loaded;
    } catch {
      // Without the native answer the build's origin is the one to use.
    }
    return current;
  })();
  return loading;
}

/** The origin in use now (the build's until the native answer arrives). */
export function platformOrigin(): string {
  return current;
}

/** The origin's host name, as the interface names the service. */
export function platformHostName(): string {
  return originSetting.platformHost(current);
}

/** Test seam. */
export function setPlatformOriginForTests(origin: string): void {
  current = origin;
  loading = Promise.resolve(origin);
}
