// Window plugin commands. Each addresses a window by label; the app has one, "main".
import { invoke } from "./ipc";

export const MAIN_WINDOW = "main";

const windowCommand = <T = null>(command: string, label: string): Promise<T> =>
  invoke<T>(`plugin:window|${command}`, { label });

export async function minimizeWindow(label = MAIN_WINDOW): Promise<void> {
  await windowCommand("minimize", label);
}

export async function toggleMaximizeWindow(label = MAIN_WINDOW): Promise<void> {
  await windowCommand("toggle_maximize", label);
}

export async function maximizeWindow(label = MAIN_WINDOW): Promise<void> {
  await windowCommand("maximize", label);
}

export async function unmaximizeWindow(label = MAIN_WINDOW): Promise<void> {
  await windowCommand("unmaximize", label);
}

export function isWindowMaximized(label = MAIN_WINDOW): Promise<boolean> {
  return windowCommand<boolean>("is_maximized", label);
}

/** Asks the window to close, as its close button does. */
export async function closeWindow(label = MAIN_WINDOW): Promise<void> {
  await windowCommand("close", label);
}

/** Really closes the window, without another close request. */
export async function destroyWindow(label = MAIN_WINDOW): Promise<void> {
  await windowCommand("destroy", label);
}

/** Starts a native move; call from a pointer-down on the title area. */
export async function startDraggingWindow(label = MAIN_WINDOW): Promise<void> {
  await windowCommand("start_dragging", label);
}
