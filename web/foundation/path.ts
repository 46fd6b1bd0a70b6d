// Path commands: "/"-separated text operations (nothing touches the disk) and the
// system's well-known folders.
import { invoke, type IpcArgs } from "./ipc";

export type BaseDirectory =
  | "home"
  | "appData"
  | "appLocalData"
  | "appConfig"
  | "appCache"
  | "cache"
  | "config"
  | "data"
  | "localData"
  | "temp"
  | "document"
  | "download"
  | "desktop"
  | "picture"
  | "audio"
  | "video"
  | "public"
  | "runtime"
  | "template"
  | "executable";

const pathCommand = <T>(command: string, args: IpcArgs): Promise<T> =>
  invoke<T>(`plugin:path|${command}`, args);

/** Rejects when this system has no such folder (an XDG folder that is not configured). */
export function resolveDirectory(directory: BaseDirectory): Promise<string> {
  return pathCommand<string>("resolve_directory", { directory });
}

export const homeDir = (): Promise<string> => resolveDirectory("home");
export const appDataDir = (): Promise<string> => resolveDirectory("appData");
export const tempDir = (): Promise<string> => resolveDirectory("temp");

/** Joins the non-empty parts and normalizes; an absolute part does not restart the path. */
export function join(...paths: string[]): Promise<string> {
  return pathCommand<string>("join", { paths });
}

/** The last name; with `ext` ("txt" or ".txt") that ending is cut off. "/" → "". */
export function basename(path: string, ext?: string): Promise<string> {
  return pathCommand<string>("basename", { path, ext });
}

/** "a" → ".", "/a" → "/". */
export function dirname(path: string): Promise<string> {
  return pathCommand<string>("dirname", { path });
}

/** The extension without its dot; "" when there is none (".bashrc" has none). */
export function extname(path: string): Promise<string> {
  return pathCommand<string>("extname", { path });
}

/** Lexical: "." and ".." applied, repeated and trailing separators dropped; "" → ".". */
export function normalize(path: string): Promise<string> {
  return pathCommand<string>("normalize", { path });
}

/** An absolute path: parts from the right until one is absolute, else the app's cwd. */
export function resolve(...paths: string[]): Promise<string> {
  return pathCommand<string>("resolve", { paths });
}

export function isAbsolute(path: string): Promise<boolean> {
  return pathCommand<boolean>("is_absolute", { path });
}
