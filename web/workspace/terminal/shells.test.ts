import { existsSync } from "node:fs";
import { describe, expect, it } from "vitest";

import { BlockParser } from "../blocks/parser";
import { replaySession } from "../blocks/recordings/replay";
import { ShellSession } from "../blocks/recordings/session";
import {
  BASH_INTEGRATION,
  fromFirstMark,
  POWERSHELL_INTEGRATION,
  powershellScriptPath,
  shellLaunch,
  ZSH_INTEGRATION,
} from "./shells";

const XTERM = { TERM: "xterm-256color" };

describe("shellLaunch", () => {
  it.each([
    ["zsh", "/bin/zsh", ["-l"], XTERM, ZSH_INTEGRATION, false],
    ["bash", "/bin/bash", ["-l"], XTERM, BASH_INTEGRATION, false],
    ["powershell.exe", "powershell.exe", ["-NoLogo"], {}, POWERSHELL_INTEGRATION, true],
    ["cmd.exe", "cmd.exe", [], {}, null, false],
    ["wsl.exe", "wsl.exe", [], {}, BASH_INTEGRATION, false],
    ["/usr/bin/fish", "/usr/bin/fish", [], {}, null, false],
    ["toString", "toString", [], {}, null, false],
  ])("%s", (shell, program, args, env, script, echoAfterOutput) => {
    const launch = shellLaunch(shell);
    expect(launch).toMatchObject({ program, args, env, script, echoAfterOutput });
    if (shell !== "powershell.exe") expect(launch.injectLine).toBe(script);
  });

  it("refuses a blank setting", () => {
    expect(() => shellLaunch("  ")).toThrow("No shell is set; choose one in the settings.");
  });

  it("types the PowerShell script from its file, else inline in Base64", () => {
    const path = "C:\\Users\\O'Brien’s\\Temp\\tarsel-shellint-pane-1.ps1";
    expect(shellLaunch("powershell.exe", { powershellScriptPath: path }).injectLine).toBe(
      ". 'C:\\Users\\O''Brien’’s\\Temp\\tarsel-shellint-pane-1.ps1'",
    );
    for (const fallback of [undefined, null, "C:\\odd\nname.ps1"]) {
      const line = shellLaunch("powershell.exe", { powershellScriptPath: fallback }).injectLine;
      const base64 = /FromBase64String\('([A-Za-z0-9+/=]+)'\)/.exec(line ?? "")?.[1] ?? "";
      expect(line?.startsWith("iex ([Text.Encoding]::UTF8.GetString(")).toBe(true);
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      expect(new TextDecoder().decode(bytes)).toBe(POWERSHELL_INTEGRATION);
    }
  });

  it.each([
    ["C:\\Temp", "pane-1", "C:\\Temp\\tarsel-shellint-pane-1.ps1"],
    ["C:\\Temp\\", "pane-1", "C:\\Temp\\tarsel-shellint-pane-1.ps1"],
    ["/tmp/", "pane-lz3-2", "/tmp/tarsel-shellint-pane-lz3-2.ps1"],
    ["C:\\Temp", "..\\..\\x y", "C:\\Temp\\tarsel-shellint-______x_y.ps1"],
  ])("powershellScriptPath(%j, %j)", (dir, paneId, path) => {
    expect(powershellScriptPath(dir, paneId)).toBe(path);
  });
});

const MARKED = "\x1b]133;D;0\x07\x1b]133;A\x07$ ";

it.each([
  [`echo of the line\r\n\x1b[2J${MARKED}`, MARKED],
  ["no mark yet", "no mark yet"],
])("fromFirstMark(%j)", (hidden, shown) => {
  expect(fromFirstMark(hidden)).toBe(shown);
});

// The real shells, in a pseudo-terminal: the marks come with the right exit codes, and
// a second injection changes nothing.
describe.each([
  ["bash", "/bin/bash"],
  ["zsh", "/bin/zsh"],
])("the %s integration script", (shell, program) => {
  const installed = existsSync(program);
  const title = installed
    ? "marks prompts and commands with their exit codes"
    : `is not run: ${program} is not installed`;
  it.skipIf(!installed)(title, { timeout: 30_000 }, async () => {
    const session = ShellSession.start(shell);
    try {
      const line = shellLaunch(shell).injectLine ?? "";
      await session.integrate(line);
      for (const command of ["true", "false", "(exit 7)"]) await session.run([command]);
      session.inject(line);
      await session.run([]);
      await session.run(["true"]);

      const output = session.output;
      expect(output).toMatch(/\x1b\]133;A\x07[^\x1b]*\S[^\x1b]*\x1b\]133;B\x07/);
      const commands = output.split("\x1b]133;C\x07").slice(1);
      const finished = (text: string) =>
        [...text.matchAll(/\x1b\]133;D;(\d+)\x07/g)].map((m) => m[1]);
      expect(commands.map((text) => finished(text)[0])).toEqual(["0", "1", "7", "0", "0"]);
      // The guard kept the hooks single: the last command ends like the first.
      expect(finished(commands[4] ?? "")).toEqual(finished(commands[0] ?? ""));

      const parser = new BlockParser({ integration: true });
      replaySession(parser, session.events);
      // No prompt decoration (such as zsh's partial-line marker) leaks into the output.
      expect(parser.snapshot().blocks.map((b) => [b.command, b.output, b.exitCode])).toEqual([
        ["true", "", 0],
        ["false", "", 1],
        ["(exit 7)", "", 7],
        ["true", "", 0],
      ]);
    } finally {
      await session.dispose();
    }
  });
});
