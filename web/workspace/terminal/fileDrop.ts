// What a drop on a terminal pane types: a dragged file's path (from a file:// URL, a
// Finder or file-manager drag) or dragged text, quoted so the shell reads it as one word.
import { quoteForShell, type ShellKind } from "../../agents/agentLaunch";

export interface DroppedData {
  /** The "text/uri-list" data. */
  uriList?: string | null;
  /** The "text/plain" data. */
  plain?: string | null;
  /** The path of the first dropped file, where the web view exposes one. */
  filePath?: string | null;
}

/** The first usable entry of the drop, or null when there is nothing to type. */
export function droppedText(data: DroppedData): string | null {
  const uri = firstUri(data.uriList);
  if (uri !== null) return /^file:\/\//i.test(uri) ? fileUrlPath(uri) : uri;
  const plain = typeof data.plain === "string" ? data.plain.trim() : "";
  if (plain !== "") return plain;
  const path = typeof data.filePath === "string" ? data.filePath : "";
  return path !== "" ? path : null;
}

function firstUri(list: string | null | undefined): string | null {
  if (typeof list !== "string") return null;
  for (const raw of list.split(/\r?\n/)) {
    const line = raw.trim();
    if (line !== "" && !line.startsWith("#")) return line;
  }
  return null;
}

/** "file:///Users/me/My%20File.png" → "/Users/me/My File.png"; "file:///C:/x" → "C:/x". */
export function fileUrlPath(url: string): string {
  // Everything after the authority; a host other than localhost is kept as a UNC-style prefix.
  const rest = url.replace(/^file:\/\//i, "");
  const slash = rest.indexOf("/");
  const host = slash < 0 ? rest : rest.slice(0, slash);
  const encoded = slash < 0 ? "" : rest.slice(slash).replace(/[?#].*$/, "");
  let path = percentDecode(encoded);
  if (/^\/[A-Za-z]:/.test(path)) path = path.slice(1);
  return host === "" || host.toLowerCase() === "localhost" ? path : `//${host}${path}`;
}

function percentDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    // A stray "%" that starts no escape: decode what can be decoded, keep the rest.
    return text.replace(/(?:%[0-9A-Fa-f]{2})+/g, (run) => {
      try {
        return decodeURIComponent(run);
      } catch {
        return run;
      }
    });
  }
}

// Characters a shell reads as more than text when they stand in a bare word.
const SHELL_SPECIAL = /[\s'"`$\\!;&|<>()*?[\]{}~#^@,%=]/;
// Characters that still act inside double quotes.
const ACTIVE_IN_DOUBLE_QUOTES: Record<"posix" | "powershell", RegExp> = {
  posix: /["`$\\!]/,
  powershell: /["`$\u201c\u201d\u201e]/,
};
const CMD_SPECIAL = /[\s&|<>^()!,;=%"]/;

/**
 * The text as typed into the session: one line (line breaks become spaces and other control
 * characters are dropped, so a drop never submits or sends keys), in double quotes when it
 * holds whitespace or other characters a shell would act on. Text that double quotes would
 * not keep literal (`$(…)`, backticks, `"`) is single-quoted instead; cmd.exe has no such
 * form and gets double quotes.
 */
export function typedDrop(text: string, shellKind: ShellKind): string {
  const line = text.replace(/\r\n|[\r\n]/g, " ").replace(/[\u0000-\u001f\u007f-\u009f]/g, "");
  if (shellKind === "cmd") return CMD_SPECIAL.test(line) ? `"${line.replace(/"/g, "")}"` : line;
  if (!SHELL_SPECIAL.test(line)) return line;
  if (!ACTIVE_IN_DOUBLE_QUOTES[shellKind].test(line)) return `"${line}"`;
  return quoteForShell(line, shellKind);
}
