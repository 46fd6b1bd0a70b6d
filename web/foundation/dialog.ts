// Native file and message dialogs, modal to the application window.
import { invoke } from "./ipc";

export interface DialogFilter {
  name: string;
  /** Without the dot, matched in any letter case; "*" is every file. */
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  /** A folder to start in, or a file to preselect. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  /** A folder, a file path, or just the name to save under. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  /** Adds a second button; the dialog then asks rather than tells. */
  cancelLabel?: string;
}

/** The chosen path (a list when `multiple`), or null when cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

/** The path to save to, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

/** Shows a message with one button; resolves true when it was dismissed with OK. */
export function message(text: string, options: MessageOptions = {}): Promise<boolean> {
  return invoke<boolean>("plugin:dialog|message", { message: text, ...options });
}

/** Asks an OK/Cancel question; resolves true only for OK (Escape or closing is false). */
export function confirm(text: string, options: MessageOptions = {}): Promise<boolean> {
  return message(text, { cancelLabel: "Cancel", ...options });
}
