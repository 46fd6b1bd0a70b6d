// Command lines as the parser records them, and recognising the echo of the
// integration line that a pane types into its shell.

const POWERSHELL_INLINE = /iex\s*\(\s*\[Text\.Encoding\][\s\S]*$/i;
const INTEGRATED_FLAG = /__tarsel_integrated[\s\S]*$/i;

/** Cuts an injected integration line off a command line and trims its end. */
export function cleanCommand(line: string): string {
  return line.replace(POWERSHELL_INLINE, "").replace(INTEGRATED_FLAG, "").trimEnd();
}

/**
 * Whether a command line is (the echo of) an injected integration line: the inline
 * PowerShell form, the dot-sourced script file, or a shell script line. Wrapped echoes
 * are matched with their blanks removed.
 */
export function isInjectionEcho(line: string): boolean {
  const compact = line.replace(/\s+/g, "").toLowerCase();
  return (
    (compact.includes("text.encoding") && compact.includes("frombase64string")) ||
    compact.includes("__tarsel_integrated") ||
    (compact.startsWith(".'") && compact.includes("tarsel-shellint-"))
  );
}

/** The command text of an OSC 633;E mark: `\xNN` escapes and doubled backslashes undone. */
export function decodeCommandMark(text: string): string {
  // A raw ";" starts the optional nonce; a ";" inside the command arrives as \x3b.
  const semicolon = text.indexOf(";");
  const command = semicolon < 0 ? text : text.slice(0, semicolon);
  return command.replace(/\\x([0-9a-fA-F]{2})|\\\\/g, (_match, hex: string | undefined) =>
    hex === undefined ? "\\" : String.fromCharCode(parseInt(hex, 16)),
  );
}
