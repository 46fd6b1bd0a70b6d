// Memory notes as the graph sees them: what a note file says about itself, the links it
// makes, the graph of those links, and the text of a newly created note. Pure: no files,
// no clock (the caller passes the time).
import { baseName } from "../../workspace/files/fileSystem";
import { parseFrontMatter, type FrontMatterValue } from "./frontMatter";

export const MEMORY_FOLDER = ".tarselmemory";
export const NOTE_EXTENSION = ".md";

export interface MemoryNote {
  id: string;
  title: string;
  tags: string[];
  date?: string;
  path: string;
  content: string;
  /** Link targets in order of appearance, duplicates kept. */
  links: string[];
}

export interface MemoryGraphNode {
  id: string;
  title: string;
  tags: string[];
  path: string;
}

export interface MemoryGraphEdge {
  source: string;
  target: string;
}

export interface MemoryGraph {
  nodes: MemoryGraphNode[];
  edges: MemoryGraphEdge[];
}

const LINK = /\[\[([^\]]+)\]\]/g;

/** The notes `body` links to; an alias after "|" or a heading after "#" is not part of the target. */
export function extractLinks(body: string): string[] {
  const links: string[] = [];
  for (const match of body.matchAll(LINK)) {
    const target = (match[1] ?? "").split(/[|#]/, 1)[0]?.trim() ?? "";
    if (target !== "") links.push(target);
  }
  return links;
}

const firstText = (value: FrontMatterValue | undefined): string | undefined =>
  Array.isArray(value) ? value[0] : value;

function tagsOf(value: FrontMatterValue | undefined): string[] {
  if (Array.isArray(value)) return value;
  if (value === undefined || value === "") return [];
  return value.split(",").map((piece) => piece.trim());
}

/** The file's name without its ".md". */
function noteName(path: string): string {
  const name = baseName(path);
  return name.endsWith(NOTE_EXTENSION) ? name.slice(0, -NOTE_EXTENSION.length) : name;
}

export function parseMemoryNote(path: string, text: string): MemoryNote {
  const { members, body } = parseFrontMatter(text);
  const name = noteName(path);
  const date = firstText(members.get("date"));
  return {
    id: firstText(members.get("id")) ?? name,
    title: firstText(members.get("title")) ?? name,
    tags: tagsOf(members.get("tags")),
    ...(date === undefined ? {} : { date }),
    path,
    content: body,
    links: extractLinks(body),
  };
}

/**
 * One node per note and one edge per link that reaches another note, by id or else by
 * title in any letter case (a later note wins a shared title). Repeated links give
 * repeated edges, so the layout pulls harder on notes that cite each other often.
 */
export function buildMemoryGraph(notes: readonly MemoryNote[]): MemoryGraph {
  const idByTitle = new Map<string, string>();
  const ids = new Set<string>();
  for (const note of notes) {
    idByTitle.set(note.title.toLowerCase(), note.id);
    ids.add(note.id);
  }
  const edges: MemoryGraphEdge[] = [];
  for (const note of notes) {
    for (const link of note.links) {
      const target = ids.has(link) ? link : idByTitle.get(link.toLowerCase());
      if (target !== undefined && target !== note.id) edges.push({ source: note.id, target });
    }
  }
  const nodes = notes.map(({ id, title, tags, path }) => ({ id, title, tags, path }));
  return { nodes, edges };
}

/** The other notes that link to the note `id`, by its id or its title in any letter case. */
export function findBacklinks(id: string, notes: readonly MemoryNote[]): MemoryNote[] {
  const title = notes.find((note) => note.id === id)?.title.toLowerCase();
  return notes.filter(
    (note) =>
      note.id !== id &&
      note.links.some((link) => link === id || (title !== undefined && link.toLowerCase() === title)),
  );
}

const SLUG_LENGTH = 60;

/** A file name for a title: lower-case letters and digits joined by "-". */
export function noteSlug(title: string, nowMs: number): string {
  const slug = title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, SLUG_LENGTH);
  return slug === "" ? `note-${nowMs.toString(36)}` : slug;
}

/** `slug`, or the first of `slug-2`, `slug-3`, … that `taken` does not hold. */
export async function freeNoteId(slug: string, taken: (id: string) => Promise<boolean>): Promise<string> {
  if (!(await taken(slug))) return slug;
  let n = 2;
  while (await taken(`${slug}-${n}`)) n += 1;
  return `${slug}-${n}`;
}

/** The UTC calendar day of `nowMs`, as 2026-03-09. */
export function utcDate(nowMs: number): string {
  return new Date(nowMs).toISOString().slice(0, 10);
}

export interface NewNote {
  title: string;
  content: string;
  tags: readonly string[];
  id: string;
  date: string;
}

export function noteFileText(note: NewNote): string {
  const header = ["---", `title: ${note.title}`, `tags: [${note.tags.join(", ")}]`, `date: ${note.date}`,
    `id: ${note.id}`, "---"];
  return header.map((line) => `${line}\n`).join("") + note.content;
}

/** The tags field of the create dialog: comma-separated, trimmed, blanks and repeats dropped. */
export function parseTagsField(field: string): string[] {
  const pieces = field.split(",").map((piece) => piece.trim()).filter((piece) => piece !== "");
  return [...new Set(pieces)];
}
