// Desktop notifications through the session's notification service.
import { errorMessage, invoke } from "./ipc";

export type PermissionState = "granted" | "denied";

export interface NotificationOptions {
  title: string;
  body?: string;
  /** A freedesktop sound name, e.g. "message-new-instant". */
  sound?: string;
  /** An icon name or an absolute image path. */
  icon?: string;
  /** The page's own id for the notification, to withdraw it later. */
  id?: number;
}

/** The freedesktop name of the sound for an incoming message. */
export const MESSAGE_SOUND = "message-new-instant";

/** Whether a notification service is there to show notifications. */
export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>("plugin:notification|is_permission_granted");
}

/** There is no prompt on this desktop: "granted" exactly when a service is there. */
export function requestPermission(): Promise<PermissionState> {
  return invoke<PermissionState>("plugin:notification|request_permission");
}

/**
 * Shows a notification. Never rejects: a desktop without a notification service is not
 * the caller's problem (the native side logs it), and neither is a missing bridge.
 */
export async function sendNotification(options: NotificationOptions): Promise<void> {
  try {
    await invoke<null>("plugin:notification|notify", { options });
  } catch (e) {
    console.warn(`notification not shown: ${errorMessage(e)}`);
  }
}

/** Withdraws notifications shown with these ids. */
export async function cancelNotifications(ids: number[]): Promise<void> {
  await invoke<null>("plugin:notification|cancel", { notifications: ids });
}
