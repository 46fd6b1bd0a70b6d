import { describe, expect, it } from "vitest";

import { pullRequestUrl, resolveBranchName, slugify } from "./naming";

describe("slugify", () => {
  // 70 characters: words of "a" whose last dash within the first 60 sits at `dash`.
  const titleWithDashAt = (dash: number) => `${"a".repeat(dash)} ${"b".repeat(69 - dash)}`;

  it.each([
    ["Fix the login page!", "fix-the-login-page"],
    ["  --Ünïcode  & spaces__ ", "n-code-spaces"],
    ["!!!", ""],
    [titleWithDashAt(45), "a".repeat(45)],
    [titleWithDashAt(30), `${"a".repeat(30)}-${"b".repeat(29)}`],
    [`${"a".repeat(59)}-${"b".repeat(10)}`, "a".repeat(59)],
  ])("%j → %j", (text, slug) => {
    expect(slugify(text)).toBe(slug);
    expect(slug.length).toBeLessThanOrEqual(60);
  });
});

describe("resolveBranchName", () => {
  it.each([
    ["tarsel/{{task_slug}}", { taskSlug: "Fix the login page", taskId: "task-abc" }, "tarsel/fix-the-login-page"],
    ["tarsel/{{task_slug}}", { taskSlug: "?!", taskId: "task-1234567890" }, "tarsel/task-34567890"],
    ["tarsel/{{task_slug}}", { taskSlug: "", now: 36 ** 3 }, "tarsel/task-1000"],
    ["/{{task_id}}//x/{{timestamp}}/", { taskId: "t$&1" }, "t$&1/x/0"],
    ["a/{{timestamp}}-{{timestamp}}", { now: 42 }, "a/42-42"],
    ["{{task_slug}}///b", {}, "{{task_slug}}/b"],
  ])("%s with %j → %s", (template, options, name) => {
    expect(resolveBranchName(template, options)).toBe(name);
  });
});

describe("pullRequestUrl", () => {
  const compare = "https://github.com/acme/app/compare/main...tarsel/fix?expand=1";
  it.each([
    ["https://github.com/acme/app.git", compare],
    ["  http://user:token@GitHub.com/acme/app/ \n", compare],
    ["git@github.com:acme/app.git", compare],
    ["ssh://git@github.com/acme/app", compare],
    ["git@github.com:acme/app.git/", compare],
    ["https://gitlab.com/acme/app.git", null],
    ["https://github.com/acme/app/tree/main", null],
    ["https://github.com/acme/app?x=1", null],
    ["git@example.com:acme/app.git", null],
    ["", null],
  ])("%j", (remote, url) => {
    expect(pullRequestUrl(remote, "main", "tarsel/fix")).toBe(url);
  });

  it("encodes each segment of the names, keeping their slashes", () => {
    expect(pullRequestUrl("git@github.com:acme/app.git", "release/1 x", "tarsel/a b#c"))
      .toBe("https://github.com/acme/app/compare/release/1%20x...tarsel/a%20b%23c?expand=1");
  });
});
