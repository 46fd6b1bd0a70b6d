// Names made from outside text: task slugs, branch names from a template, and the address
// of a pull-request page. Pure.

const SLUG_MAX = 60;
// A cut at a dash is taken only when it keeps at least this much of the slug.
const SLUG_MIN_CUT = 41;

/** Lower-case a-z and 0-9 words joined by single dashes, at most 60 characters. */
export function slugify(text: string): string {
  const slug = text.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "");
  if (slug.length <= SLUG_MAX) return slug;
  let cut = slug.slice(0, SLUG_MAX);
  const dash = cut.lastIndexOf("-");
  if (dash >= SLUG_MIN_CUT) cut = cut.slice(0, dash);
  return cut.replace(/-+$/, "");
}

export interface BranchNameOptions {
  taskSlug?: string;
  taskId?: string;
  /** Epoch milliseconds. */
  now?: number;
}

/** Fills "{{task_slug}}", "{{task_id}}" and "{{timestamp}}" in `template`. */
export function resolveBranchName(template: string, options: BranchNameOptions): string {
  const { taskSlug, taskId, now } = options;
  let name = template;
  if (taskSlug !== undefined) {
    const fallback = taskId !== undefined ? `task-${taskId.slice(-8)}` : `task-${(now ?? Date.now()).toString(36)}`;
    name = name.split("{{task_slug}}").join(slugify(taskSlug) || fallback);
  }
  if (taskId !== undefined) name = name.split("{{task_id}}").join(taskId);
  name = name.split("{{timestamp}}").join(now !== undefined ? String(now) : "0");
  while (name.includes("//")) name = name.split("//").join("/");
  return name.replace(/^\//, "").replace(/\/$/, "");
}

// Owner and repository names as GitHub allows them, so nothing else reaches the address.
const PART = "([A-Za-z0-9_.-]+)";
const GITHUB_REMOTES = [
  new RegExp(`^https?://(?:[^@/\\s]+@)?github\\.com/${PART}/${PART}/?$`, "i"),
  new RegExp(`^(?:ssh://)?git@github\\.com[:/]${PART}/${PART}/?$`, "i"),
];

const encodeSegments = (ref: string): string => ref.split("/").map(encodeURIComponent).join("/");

/** GitHub's compare page for `branch` against `base`; null for a remote not on GitHub. */
export function pullRequestUrl(remote: string, base: string, branch: string): string | null {
  const trimmed = remote.trim();
  for (const pattern of GITHUB_REMOTES) {
    const match = pattern.exec(trimmed);
    if (!match) continue;
    const owner = match[1]!;
    const repo = match[2]!.replace(/\.git$/i, "");
    if (repo === "" || owner === "." || owner === ".." || repo === "." || repo === "..") return null;
    return `https://github.com/${owner}/${repo}/compare/${encodeSegments(base)}...${encodeSegments(branch)}?expand=1`;
  }
  return null;
}
