// Which names the file tree hides: the heavy folders every project has, and the names a
// folder's own .gitignore lists. Only the simple, one-level form of .gitignore rules is
// understood (no paths, no "**"): enough to hide build output next to the sources.

/** Names never shown in the tree nor walked by quick open. */
export const ALWAYS_HIDDEN: ReadonlySet<string> = new Set([
  "node_modules",
  ".git",
  "target",
  "dist",
  ".next",
  ".turbo",
  ".cache",
]);

export interface IgnoreRule {
  negate: boolean;
  /** Matches a whole name. */
  test(name: string): boolean;
}

// Regular-expression syntax other than "*", "?", "[" and "]", which keep a meaning of their
// own ("-" is literal outside a class and a range inside one, as in .gitignore).
const LITERAL_SPECIALS = /[.+^${}()|\\]/g;

function ruleMatcher(pattern: string): (name: string) => boolean {
  const source = pattern
    .replace(LITERAL_SPECIALS, "\\$&")
    .replace(/\*/g, "[^/]*")
    .replace(/\?/g, "[^/]");
  try {
    const expression = new RegExp(`^(?:${source})$`);
    return (name) => expression.test(name);
  } catch {
    // An unclosed "[" and the like: the rule names that exact text.
    return (name) => name === pattern;
  }
}

/** The rules of one .gitignore text, in file order; lines this form cannot express are dropped. */
export function parseGitignore(text: string): IgnoreRule[] {
  const rules: IgnoreRule[] = [];
  for (const raw of text.split(/\r?\n/)) {
    let line = raw.trim();
    if (line === "" || line.startsWith("#")) continue;
    const negate = line.startsWith("!");
    if (negate) line = line.slice(1);
    line = line.replace(/^\//, "").replace(/\/+$/, "");
    // A rule with a path in it names something deeper than this folder's own entries.
    if (line === "" || line.includes("/")) continue;
    rules.push({ negate, test: ruleMatcher(line.replace(/\\ /g, " ")) });
  }
  return rules;
}

/** Whether the rules hide `name`: the last rule that matches decides. */
export function isIgnored(rules: readonly IgnoreRule[], name: string): boolean {
  for (let i = rules.length - 1; i >= 0; i--) {
    const rule = rules[i] as IgnoreRule;
    if (rule.test(name)) return !rule.negate;
  }
  return false;
}

/** Whether the tree hides an entry of a folder whose .gitignore gave `rules`. */
export function isHiddenName(name: string, rules: readonly IgnoreRule[]): boolean {
  return ALWAYS_HIDDEN.has(name) || isIgnored(rules, name);
}
