// File system commands. The native side allows the home folder and the application data
// folder only, minus the places that hold credentials (~/.ssh, ~/.aws, …); paths must be
// absolute. A refusal rejects with a sentence naming the path.
import { invoke, type IpcArgs, listen } from "./ipc";

export interface DirEntry {
  name: string;
  /** These two follow a symbolic link to its target; a broken link is neither. */
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export interface WriteFileOptions {
  /** Add to the end instead of replacing (a replacement is atomic). Default false. */
  append?: boolean;
  /** Create the file when it is missing; otherwise that is an error. Default true. */
  create?: boolean;
}

export interface MkdirOptions {
  /** Create missing parents; an existing folder is then no error. Default false. */
  recursive?: boolean;
}

export interface RemoveOptions {
  /** Remove a folder with its content (links inside are removed, never followed). */
  recursive?: boolean;
}

export interface WatchOptions {
  /** Watch every folder below too, including ones created later. Default false. */
  recursive?: boolean;
  /** Quiet time after the last change before one event reports the burst. Default 50. */
  delayMs?: number;
}

export interface WatchEvent {
  /** Changed absolute paths, each once, in the order first seen. */
  paths: string[];
}

/** Stops a watch; calling it again does nothing. */
export type Unwatch = () => Promise<void>;

export const FS_WATCH_EVENT_PREFIX = "tarsel://fs-watch/";

const fsCommand = <T>(command: string, args: IpcArgs): Promise<T> =>
  invoke<T>(`plugin:fs|${command}`, args);

export function readDir(path: string): Promise<DirEntry[]> {
  return fsCommand<DirEntry[]>("read_dir", { path });
}

export interface WalkOptions {
  maxFiles: number;
  /** Levels of folders below the start that are read. */
  maxDepth: number;
  /** Names neither listed nor entered. */
  hidden: string[];
  /** Folder names not entered. */
  skipped: string[];
}

/**
 * Files below `path`, depth first, folders before files and each by name; links to folders
 * are not entered. Paths start with `path` as given.
 */
export function walkFiles(path: string, options: WalkOptions): Promise<string[]> {
  return fsCommand<string[]>("walk_files", { path, ...options });
}

/** Files over 256 MiB are refused. */
export function readFile(path: string): Promise<Uint8Array> {
  return fsCommand<Uint8Array>("read_file", { path });
}

/** Invalid UTF-8 comes back as U+FFFD. */
export function readTextFile(path: string): Promise<string> {
  return fsCommand<string>("read_text_file", { path });
}

/** Lines without "\n" or "\r\n"; a final line ending adds no empty line. */
export function readTextFileLines(path: string): Promise<string[]> {
  return fsCommand<string[]>("read_text_file_lines", { path });
}

export async function writeFile(path: string, data: Uint8Array, options?: WriteFileOptions): Promise<void> {
  await fsCommand<null>("write_file", { path, data, options });
}

export async function writeTextFile(path: string, data: string, options?: WriteFileOptions): Promise<void> {
  await fsCommand<null>("write_text_file", { path, data, options });
}

export function exists(path: string): Promise<boolean> {
  return fsCommand<boolean>("exists", { path });
}

export async function mkdir(path: string, options?: MkdirOptions): Promise<void> {
  await fsCommand<null>("mkdir", { path, options });
}

/** A link is removed itself, not its target. */
export async function remove(path: string, options?: RemoveOptions): Promise<void> {
  await fsCommand<null>("remove", { path, options });
}

export async function rename(oldPath: string, newPath: string): Promise<void> {
  await fsCommand<null>("rename", { oldPath, newPath });
}

/** Copies a file with its mode bits; whatever exists at `to` is never replaced. */
export async function copyFile(from: string, to: string): Promise<void> {
  await fsCommand<null>("copy_file", { from, to });
}

/**
 * Calls `callback` once per burst of changes under `paths` (files or folders that
 * exist). Changes inside protected folders are never reported. Resolves to the function
 * that stops the watch.
 */
export async function watch(
  paths: string | string[],
  callback: (event: WatchEvent) => void,
  options: WatchOptions = {},
): Promise<Unwatch> {
  const rid = await fsCommand<number>("watch", {
    paths: typeof paths === "string" ? [paths] : paths,
    options,
  });
  // Subscribed in the same task the id arrives in: no event can come in between.
  const unlisten = listen<unknown>(FS_WATCH_EVENT_PREFIX + String(rid), (payload) => {
    const changed = (payload as { paths?: unknown } | null)?.paths;
    if (Array.isArray(changed)) {
      callback({ paths: changed.filter((p): p is string => typeof p === "string") });
    }
  });
  let stopped = false;
  return async () => {
    if (stopped) return;
    stopped = true;
    unlisten();
    await fsCommand<null>("unwatch", { rid });
  };
}
