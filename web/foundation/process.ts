// Ending or restarting the application process.
import { invoke } from "./ipc";

/** Quits the application with exit status `code` (0 to 255). */
export async function exit(code = 0): Promise<void> {
  await invoke<null>("plugin:process|exit", { code });
}

/** Quits and starts the application again with the same arguments and working folder. */
export async function relaunch(): Promise<void> {
  await invoke<null>("plugin:process|restart");
}
