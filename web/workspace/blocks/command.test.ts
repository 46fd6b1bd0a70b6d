import { expect, it } from "vitest";

import {
  BASH_INTEGRATION,
  powershellDotSourceLine,
  powershellInlineLine,
  ZSH_INTEGRATION,
} from "../terminal/shells";
import { cleanCommand, decodeCommandMark, isInjectionEcho } from "./command";

it.each([
  ["plain", "git status  ", "git status", false],
  ["bash line", BASH_INTEGRATION, 'if [ -z "$', true],
  ["zsh line", ZSH_INTEGRATION, 'if [[ -z "$', true],
  ["inline PowerShell after a command", `ls ${powershellInlineLine("x")}`, "ls", true],
  ["inline, other case", "IEX( [text.encoding]::x([convert]::frombase64string(''))", "", true],
  ["dot-sourced script", powershellDotSourceLine("C:\\T\\tarsel-shellint-pane-1.ps1"), null, true],
  ["script name as an argument", "ls /tmp/tarsel-shellint-pane-1.ps1", null, false],
])("%s", (_, line, cleaned, injection) => {
  if (cleaned !== null) expect(cleanCommand(line)).toBe(cleaned);
  expect(isInjectionEcho(line)).toBe(injection);
});

it.each([
  ["echo\\x20hi", "echo hi"],
  ["a\\\\b", "a\\b"],
  ["a\\x3bb;nonce", "a;b"],
  ["bad\\xZZ", "bad\\xZZ"],
])("decodeCommandMark(%j)", (text, command) => {
  expect(decodeCommandMark(text)).toBe(command);
});
