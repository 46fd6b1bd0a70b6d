import { expect, it } from "vitest";

import { findLocalAddress } from "./preview";

it.each([
  ["  ➜  Network: http://0.0.0.0:5173/", "http://localhost:5173/"],
  ["http://localhost:3000 then (https://127.0.0.1:8443/a?x=1)", "https://127.0.0.1:8443/a?x=1"],
  ['url="HTTP://LOCALHOST:8080/x"', "HTTP://LOCALHOST:8080/x"],
  ["see [http://localhost:4000/docs]", "http://localhost:4000/docs"],
  ["https://example.com:5173/", null],
  ["listening on localhost:5173", null],
])("%j → %j", (text, address) => {
  expect(findLocalAddress(text)).toBe(address);
});
