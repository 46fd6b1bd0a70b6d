import { describe, expect, it } from "vitest";

import { redactSecrets } from "./redact";

describe("redactSecrets", () => {
  it.each([
    ["an Anthropic key", "key sk-ant-api03-AbC_def-1234567890xyz ok", "key sk-[redacted] ok"],
    ["the pk- variant", "pk-abcdefghijklmnop1234", "sk-[redacted]"],
    ["a GitHub token", "ghs_abcdefghij0123456789", "ghp_[redacted]"],
    ["a fine-grained GitHub token", "github_pat_11ABCDEFG0123456789_abcdef", "github_pat_[redacted]"],
    ["a Slack token", "xoxb-1234567890-abcdef", "xox-[redacted]"],
    ["an AWS key id", "id AKIAIOSFODNN7EXAMPLE.", "id AKIA[redacted]."],
    ["a Google access token", "ya29.a0AfH6SMBx-abc_def.ghijklmnop", "ya29.[redacted]"],
    ["a JWT", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.c2lnbmF0dXJl", "[redacted jwt]"],
    ["a bearer value, case kept", "Authorization: Bearer abc.DEF_ghi~jkl+mno/pq==", "Authorization: Bearer [redacted]"],
    ["an authorization value", "AUTHORIZATION abcdefghijklmnop1234", "AUTHORIZATION [redacted]"],
    ["an assignment to a KEY name", "export MY_API_KEY=hunter2hunter2", "export MY_API_KEY=[redacted]"],
    ["a quoted value with spaced colon", 'db_password : "s3cretpass"', "db_password : [redacted]"],
    ["an assignment holding a provider key", "ANTHROPIC_API_KEY=sk-ant-0123456789abcdefgh", "ANTHROPIC_API_KEY=[redacted]"],
    ["a lower-case credential name", "aws_credentials=abcdefgh12", "aws_credentials=[redacted]"],
  ])("redacts %s", (_name, text, redacted) => {
    expect(redactSecrets(text)).toBe(redacted);
  });

  it.each([
    ["a short sk- value", "sk-short_value1"],
    ["sk- inside a word", "task-0123456789abcdefghij"],
    ["a GitHub token that is too short", "ghp_0123456789abcde"],
    ["an unknown GitHub type letter", "ghx_abcdefghij0123456789"],
    ["an AWS id inside a longer word", "AKIAIOSFODNN7EXAMPLEX"],
    ["a short JWT signature", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.abcd"],
    ["a short bearer value", "Bearer short-token"],
    ["prose about a bearer", "the bearer of bad news"],
    ["a short assigned value", "API_KEY=short"],
    ["a name without a secret word", "USERNAME=alice_in_wonderland"],
    ["a single-quoted value", "SECRET='abcdefghijk'"],
  ])("keeps %s", (_name, text) => {
    expect(redactSecrets(text)).toBe(text);
  });
});
