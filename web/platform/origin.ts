// The platform origin the account code talks to: the one the application runs with, which
// the foundation module asks the native side for once (the build's default until then).
import { getPlatformOrigin, loadPlatformOrigin, platformHost } from "../foundation/platformOrigin";

let testOrigin: string | null = null;

/** Memoised by the foundation module: asks the native side once; a failure keeps the build's origin. */
export function loadOrigin(): Promise<string> {
  return testOrigin !== null ? Promise.resolve(testOrigin) : loadPlatformOrigin();
}

/** The origin in use now (the build's until the native answer arrives). */
export function platformOrigin(): string {
  return testOrigin ?? getPlatformOrigin();
}

/** The origin's host name, as the interface names the service. */
export function platformHostName(): string {
  return platformHost(platformOrigin());
}

/** Test seam. */
export function setPlatformOriginForTests(origin: string): void {
  testOrigin = origin;
}
