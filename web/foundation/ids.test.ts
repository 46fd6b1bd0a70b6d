import { expect, it } from "vitest";

import { makeId } from "./ids";

it("makes <prefix>-<base-36 time>-<counter> with a counter per prefix", () => {
  const now = Date.UTC(2026, 11, 14);
  const t = now.toString(36);
  expect([makeId("tab", now), makeId("tab", now), makeId("pane", now), makeId("tab", now + 1)])
    .toEqual([`tab-${t}-1`, `tab-${t}-2`, `pane-${t}-1`, `tab-${(now + 1).toString(36)}-3`]);
});
