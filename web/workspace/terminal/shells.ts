// Which program a terminal pane starts for the `shell` setting, and the one-line
// integration scripts that make the shell print semantic prompt marks
// (OSC 133: A prompt start, B prompt end, C output start, D;code finished).
import type { ShellName } from "../../foundation/settings";

export type IntegrationScript = "zsh" | "bash" | "powershell";

export interface ShellRow {
  program: string;
  args: string[];
  env: Record<string, string>;
  integration: IntegrationScript | null;
}

const XTERM_ENV = { TERM: "xterm-256color" };

export const SHELL_TABLE: Readonly<Record<ShellName, ShellRow>> = {
  zsh: { program: "/bin/zsh", args: ["-l"], env: XTERM_ENV, integration: "zsh" },
  bash: { program: "/bin/bash", args: ["-l"], env: XTERM_ENV, integration: "bash" },
  "powershell.exe": {
    program: "powershell.exe",
    args: ["-NoLogo"],
    env: {},
    integration: "powershell",
  },
  "cmd.exe": { program: "cmd.exe", args: [], env: {}, integration: null },
  "wsl.exe": { program: "wsl.exe", args: [], env: {}, integration: "bash" },
};

export const BASH_INTEGRATION =
  `if [ -z "$__tarsel_integrated" ]; then __tarsel_prompt_cmd() { local c=$?; ` +
  `printf '\\033]133;D;%s\\007' "$c"; }; ` +
  `PROMPT_COMMAND="__tarsel_prompt_cmd\${PROMPT_COMMAND:+; $PROMPT_COMMAND}"; ` +
  `PS0=$'\\033]133;C\\007'"$PS0"; PS1=$'\\033]133;A\\007'"$PS1"$'\\033]133;B\\007'; ` +
  `__tarsel_integrated=1;fi; clear`;

// zsh prints its partial-line marker (PROMPT_SP) before running precmd, so a D from
// precmd alone would leave that marker and its padding inside every block's output.
// The end-of-line mark is prompt-expanded, so it carries a zero-width D with `%?`
// ahead of the marker; precmd still prints D for shells with PROMPT_SP turned off,
// and the parser ignores a D that finds no open block.
export const ZSH_INTEGRATION =
  `if [[ -z "$__tarsel_integrated" ]]; then __tarsel_precmd() { local c=$?; ` +
  `printf '\\033]133;D;%s\\007' "$c"; }; ` +
  `__tarsel_preexec() { printf '\\033]133;C\\007'; }; ` +
  `precmd_functions+=(__tarsel_precmd); preexec_functions+=(__tarsel_preexec); ` +
  `PROMPT_EOL_MARK=$'%{\\033]133;D;%?\\007%}'"\${PROMPT_EOL_MARK-%B%S%#%s%b}"; ` +
  `PS1=$'%{\\033]133;A\\007%}'"$PS1"$'%{\\033]133;B\\007%}'; ` +
  `__tarsel_integrated=1; fi; clear`;

// Windows PowerShell 5.1 has no `e escape, hence [char] codes. `$?` must be read
// first thing in the prompt, before any statement of the prompt resets it.
export const POWERSHELL_INTEGRATION = [
  "if (-not $global:__tarsel_integrated) {",
  "  if (-not (Test-Path Function:\\__tarsel_orig_prompt)) {",
  "    Set-Item -Path Function:\\global:__tarsel_orig_prompt -Value $function:prompt",
  "  }",
  "  function global:prompt {",
  "    $c = if ($?) { 0 } else { 1 }",
  "    $e = [char]27; $b = [char]7",
  "    $l = Split-Path -Leaf -Path $PWD.ProviderPath",
  "    if (-not $l) { $l = $PWD.ProviderPath }",
  '    "$e]133;D;$c$b$e]133;A$b$l > $e]133;B$b$e]133;C$b"',
  "  }",
  "  $global:__tarsel_integrated = 1",
  "}",
  "Clear-Host",
  "",
].join("\n");

export const INTEGRATION_SCRIPTS: Readonly<Record<IntegrationScript, string>> = {
  zsh: ZSH_INTEGRATION,
  bash: BASH_INTEGRATION,
  powershell: POWERSHELL_INTEGRATION,
};

export interface ShellLaunch extends ShellRow {
  /** The integration script's text (what a PowerShell pane writes to its file). */
  script: string | null;
  /** Typed into the shell followed by "\r"; null when the shell gets no script. */
  injectLine: string | null;
  /** PowerShell echoes the typed command after C; the block parser must skip it. */
  echoAfterOutput: boolean;
}

export interface ShellLaunchOptions {
  /** Where the PowerShell script was written; absent or null types the inline form. */
  powershellScriptPath?: string | null;
}

const LINE_BREAK = /[\r\n]/;

/** Program, arguments, environment and integration line for a `shell` setting value. */
export function shellLaunch(shell: string, options: ShellLaunchOptions = {}): ShellLaunch {
  if (shell.trim() === "") throw new Error("No shell is set; choose one in the settings.");
  const known = Object.hasOwn(SHELL_TABLE, shell) ? SHELL_TABLE[shell as ShellName] : null;
  const row: ShellRow = known ?? { program: shell, args: [], env: {}, integration: null };
  const launch: ShellLaunch = {
    program: row.program,
    args: [...row.args],
    env: { ...row.env },
    integration: row.integration,
    script: row.integration ? INTEGRATION_SCRIPTS[row.integration] : null,
    injectLine: null,
    echoAfterOutput: row.integration === "powershell",
  };
  if (row.integration === "powershell") {
    const path = options.powershellScriptPath;
    launch.injectLine =
      path && !LINE_BREAK.test(path)
        ? powershellDotSourceLine(path)
        : powershellInlineLine(POWERSHELL_INTEGRATION);
  } else {
    launch.injectLine = launch.script;
  }
  return launch;
}

/** `tarsel-shellint-<paneId>.ps1` in the temporary folder. */
export function powershellScriptPath(tempDir: string, paneId: string): string {
  // The id names a file: anything that could step out of the folder is replaced.
  const safeId = paneId.replace(/[^A-Za-z0-9_-]/g, "_");
  const separator = /[\\/]$/.test(tempDir) ? "" : "\\";
  return `${tempDir}${separator}tarsel-shellint-${safeId}.ps1`;
}

/**
 * `. '<path>'`. PowerShell also closes a single-quoted string at the typographic single
 * quotes, so those are doubled along with the ASCII one.
 */
export function powershellDotSourceLine(path: string): string {
  return `. '${path.replace(/['\u2018\u2019\u201a\u201b]/g, (q) => q + q)}'`;
}

export function powershellInlineLine(script: string): string {
  return (
    "iex ([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String('" +
    utf8Base64(script) +
    "')))"
  );
}

function utf8Base64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

const MARK_INTRODUCER = "\x1b]133;";

/**
 * What a pane shows of the output it held back while the integration line was typed:
 * everything from the first semantic mark on, so the echo of the injected line never
 * appears; the whole buffer when no mark arrived.
 */
export function fromFirstMark(hidden: string): string {
  const at = hidden.indexOf(MARK_INTRODUCER);
  return at < 0 ? hidden : hidden.slice(at);
}
