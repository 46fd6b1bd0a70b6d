// The file helpers every panel uses (tree, editor, memory notes, mail): paths joined and
// split the way the user's platform writes them, folder listings in display order, and
// plugin calls whose failures either reach the caller or mean "no" where that is all a
// caller needs to know.
import * as fs from "../../foundation/fs";
import { errorMessage } from "../../foundation/ipc";
import { lastPathComponent } from "../placement";
import { ALWAYS_HIDDEN } from "./gitignore";

export interface FileEntry {
  name: string;
  path: string;
  isDir: boolean;
}

const TRAILING_SEPARATORS = /[\\/]+$/;

export function joinPath(base: string, name: string): string {
  if (base === "") return name;
  const separator = base.includes("\\") && !base.includes("/") ? "\\" : "/";
  return `${base.replace(TRAILING_SEPARATORS, "")}${separator}${name}`;
}

export function baseName(path: string): string {
  return lastPathComponent(path) || path;
}

export function extName(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

const byDisplayOrder = (a: FileEntry, b: FileEntry): number =>
  a.isDir === b.isDir ? a.name.localeCompare(b.name) : a.isDir ? -1 : 1;

/** Folders first, then by name; entries without a name are dropped. */
export async function readDir(folder: string): Promise<FileEntry[]> {
  const entries = await fs.readDir(folder);
  return entries
    .filter((entry) => typeof entry.name === "string" && entry.name !== "")
    // Anything that is not reported as a plain file (a folder, a link to one) can be opened as a folder.
    .map((entry) => ({ name: entry.name, path: joinPath(folder, entry.name), isDir: entry.isDirectory || !entry.isFile }))
    .sort(byDisplayOrder);
}

export const readTextFile = (path: string): Promise<string> => fs.readTextFile(path);

export const writeTextFile = (path: string, text: string): Promise<void> => fs.writeTextFile(path, text);

export const writeBinaryFile = (path: string, bytes: Uint8Array): Promise<void> => fs.writeFile(path, bytes);

/** Removes a file or, with its content, a folder; a failure is ignored. */
export async function removeFile(path: string): Promise<void> {
  await fs.remove(path, { recursive: true }).catch(() => {});
}

export async function pathExists(path: string): Promise<boolean> {
  return fs.exists(path).catch(() => false);
}

// Folders of tools and caches that hold many files nobody opens by name.
const WALK_SKIPPED_DIRS: ReadonlySet<string> = new Set([
  ".venv",
  ".idea",
  ".vscode",
  ".gradle",
  ".pytest_cache",
  ".mypy_cache",
  ".vite",
  ".yarn",
  ".pnpm-store",
]);

export interface WalkLimits {
  maxFiles?: number;
  /** Levels of folders below `folder` that are read. */
  maxDepth?: number;
}

/**
 * File paths under `folder`, depth first with folders before files, at most `maxFiles` of
 * them. The core walks the tree in one call. Heavy folders are skipped and a folder that
 * cannot be read counts as empty, so a large or partly unreadable tree still gives a quick,
 * bounded answer.
 */
export async function walkFiles(
  folder: string,
  { maxFiles = 5000, maxDepth = 8 }: WalkLimits = {},
): Promise<string[]> {
  const found = await fs
    .walkFiles(folder, { maxFiles, maxDepth, hidden: [...ALWAYS_HIDDEN], skipped: [...WALK_SKIPPED_DIRS] })
    .catch((err: unknown) => {
      console.error(`[files] could not walk ${folder}: ${errorMessage(err)}`);
      return [];
    });
  return Array.isArray(found) ? found.filter((path): path is string => typeof path === "string") : [];
}

const LANGUAGES: Record<string, string> = {
  ts: "typescript",
  tsx: "typescript",
  js: "javascript",
  jsx: "javascript",
  mjs: "javascript",
  cjs: "javascript",
  json: "json",
  rs: "rust",
  py: "python",
  go: "go",
  java: "java",
  c: "c",
  h: "c",
  cpp: "cpp",
  hpp: "cpp",
  cs: "csharp",
  rb: "ruby",
  php: "php",
  sh: "shell",
  ps1: "powershell",
  bat: "bat",
  html: "html",
  css: "css",
  scss: "scss",
  md: "markdown",
  markdown: "markdown",
  yml: "yaml",
  yaml: "yaml",
  toml: "ini",
  sql: "sql",
  xml: "xml",
  dockerfile: "dockerfile",
};

/** The editor's language for a file, from its name. */
export function languageForPath(path: string): string {
  if (baseName(path).toLowerCase() === "dockerfile") return "dockerfile";
  return LANGUAGES[extName(path)] ?? "plaintext";
}

/** The folder holding `path`; "" for a bare name. */
export function parentPath(path: string): string {
  const trimmed = path.replace(TRAILING_SEPARATORS, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (cut < 0) return "";
  // The parent of "/a" is "/", of "C:\\a" is "C:\\".
  return cut === 0 || trimmed[cut - 1] === ":" ? trimmed.slice(0, cut + 1) : trimmed.slice(0, cut);
}

/** Removes a file or a folder with its content; errors reach the caller. */
export const removePath = (path: string): Promise<void> => fs.remove(path, { recursive: true });

/** Creates a folder with any missing parents. */
export const makeDir = (path: string): Promise<void> => fs.mkdir(path, { recursive: true });

export const renamePath = (from: string, to: string): Promise<void> => fs.rename(from, to);

/** Calls `onChange` after each quiet `delayMs` following changes to `path`. */
export const watchPath = (path: string, onChange: () => void, delayMs: number): Promise<fs.Unwatch> =>
  fs.watch(path, () => onChange(), { delayMs });
