import { describe, expect, it } from "vitest";

import { parseFrontMatter } from "./frontMatter";
import {
  buildMemoryGraph,
  extractLinks,
  findBacklinks,
  noteFileText,
  noteSlug,
  parseMemoryNote,
  parseTagsField,
  type MemoryNote,
} from "./notes";

const members = (text: string) => Object.fromEntries(parseFrontMatter(text).members);

describe("front matter", () => {
  it.each([
    ["no fence: all body", "title: x\nbody", {}, "title: x\nbody"],
    ["no closing line: all body", "---\ntitle: x\nbody", {}, "---\ntitle: x\nbody"],
    ["blank lines after the fence go, the indent stays", "---\ntitle: x\n---\n\n\n  body\n", { title: "x" },
      "  body\n"],
    ["CRLF lines", "---\r\ntitle: A\r\n---\r\n\r\nbody", { title: "A" }, "body"],
    ["empty block", "---\n---\nbody", {}, "body"],
    ["trims names, splits at the first colon, skips colonless lines", "---\n  url : http://x:1 \njunk\n---\n",
      { url: "http://x:1" }, ""],
    ["unquotes a matching pair only", "---\na: \"q\"\nb: 'q'\nc: \"q'\nd: \"\ne: ''\n---\n",
      { a: "q", b: "q", c: "\"q'", d: "\"", e: "" }, ""],
    ["a bracketed tags list: items unquoted, empties dropped", "---\ntags: [\"a\", 'b c', , d,]\n---\n",
      { tags: ["a", "b c", "d"] }, ""],
    ["brackets make a list for tags only", "---\nid: [x, y]\n---\n", { id: "[x, y]" }, ""],
    ["a later member wins", "---\ntitle: one\ntitle: two\n---\n", { title: "two" }, ""],
  ])("%s", (_, text, expected, body) => {
    expect(members(text)).toEqual(expected);
    expect(parseFrontMatter(text).body).toBe(body);
  });
});

describe("links", () => {
  it.each([
    ["[[Alpha]] and [[ Beta ]]", ["Alpha", "Beta"]],
    ["[[Alpha|shown]] [[Alpha#Heading]] [[Alpha#h|a]]", ["Alpha", "Alpha", "Alpha"]],
    ["[[ ]] [[|alias]] [[#h]] [[]]", []],
    ["[[a]][[a]] [[a]b]]", ["a", "a"]],
  ])("%j links to %j", (body, links) => {
    expect(extractLinks(body)).toEqual(links);
  });
});

describe("a note file", () => {
  it.each([
    ["/m/plain-note.md", "Just text [[Other]]",
      { id: "plain-note", title: "plain-note", tags: [], content: "Just text [[Other]]", links: ["Other"] }],
    ["/m/x.md", "---\nid: n-1\ntitle: \"Deploy: steps\"\ndate: 2026-01-02\ntags: ops, \"a\", ,b\n---\nbody",
      { id: "n-1", title: "Deploy: steps", date: "2026-01-02", tags: ["ops", "\"a\"", "", "b"], content: "body" }],
    ["/m/x.md", "---\ntags:\ntitle: T\n---\n", { id: "x", title: "T", tags: [] }],
    ["/m/x.md", "---\ntags: [one, 'two']\n---\n", { tags: ["one", "two"] }],
  ])("%s %j", (path, text, expected) => {
    const note = parseMemoryNote(path, text);
    expect(note).toMatchObject({ path, ...expected });
    if (!("date" in expected)) expect(note).not.toHaveProperty("date");
  });
});

const note = (id: string, title: string, links: string[] = []): MemoryNote =>
  ({ id, title, tags: [], path: `/m/${id}.md`, content: "", links });

describe("the graph", () => {
  it.each<[string, MemoryNote[], string[]]>([
    ["by id, then by title in any case", [note("a", "Alpha", ["b", "BETA NOTE"]), note("b", "Beta note")],
      ["a>b", "a>b"]],
    ["no edge to itself, none to a missing note", [note("a", "Alpha", ["a", "alpha", "ghost"])], []],
    ["duplicates kept", [note("a", "A", ["B", "B"]), note("b", "B", ["a"])], ["a>b", "a>b", "b>a"]],
    ["a later note wins a shared title", [note("x", "Same", []), note("y", "SAME", []), note("z", "Z", ["same"])],
      ["z>y"]],
    ["an id beats another note's title", [note("t", "b", []), note("b", "Bee", []), note("s", "S", ["b"])],
      ["s>b"]],
  ])("%s", (_, notes, edges) => {
    const graph = buildMemoryGraph(notes);
    expect(graph.edges.map((e) => `${e.source}>${e.target}`)).toEqual(edges);
    expect(graph.nodes).toEqual(notes.map(({ id, title, tags, path }) => ({ id, title, tags, path })));
  });

  it("finds backlinks by id or title in any case, in note order, without the note itself", () => {
    const notes = [
      note("c", "C", ["target note"]),
      note("t", "Target Note", ["t"]),
      note("a", "A", ["t", "t"]),
      note("d", "D", ["target"]),
    ];
    expect(findBacklinks("t", notes).map((n) => n.id)).toEqual(["c", "a"]);
    expect(findBacklinks("missing", notes)).toEqual([]);
  });

  it("links a note without front matter through its file name in other letter case", () => {
    const notes = [parseMemoryNote("/m/Build Steps.md", "x"), parseMemoryNote("/m/b.md", "see [[build steps|how]]")];
    expect(buildMemoryGraph(notes).edges).toEqual([{ source: "b", target: "Build Steps" }]);
  });
});

describe("a new note", () => {
  const now = Date.UTC(2026, 2, 9, 23, 59);

  it.each([
    ["Hello, world!", "hello-world"],
    ["  Ünïcode & ÄÖ 42 ", "n-code-42"],
    ["x".repeat(70), "x".repeat(60)],
    ["!!! ???", `note-${now.toString(36)}`],
  ])("%j has the slug %j", (title, slug) => {
    expect(noteSlug(title, now)).toBe(slug);
  });

  it("has a front matter its own reader reads back", () => {
    const text = noteFileText({ title: "Deploy: it's \"live\"", content: "  body [[A]]\n", tags: ["ops", "x y"],
      id: "deploy", date: "2026-03-09" });
    expect(text).toBe("---\ntitle: Deploy: it's \"live\"\ntags: [ops, x y]\ndate: 2026-03-09\nid: deploy\n---\n" +
      "  body [[A]]\n");
    expect(parseMemoryNote("/m/deploy.md", text)).toMatchObject({ id: "deploy", title: "Deploy: it's \"live\"",
      tags: ["ops", "x y"], content: "  body [[A]]\n", links: ["A"] });
  });

  it.each([
    ["a, b ,a,, c ,", ["a", "b", "c"]],
    ["  ", []],
  ])("tags field %j gives %j", (field, tags) => {
    expect(parseTagsField(field)).toEqual(tags);
  });
});
