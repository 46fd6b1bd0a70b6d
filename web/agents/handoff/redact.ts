// Secrets that commonly show up in terminal output, replaced before the output leaves the
// pane in a brief. The table runs in order: an assignment's value is often one of the
// token forms above it, already cut down by then.

interface Redaction {
  pattern: RegExp;
  replacement: string;
}

const REDACTIONS: readonly Redaction[] = [
  // AI-provider secret keys: sk-…, sk-ant-…, sk-proj-…, and the pk- form.
  { pattern: /\b(?:sk|pk)-[A-Za-z0-9_-]{16,}/g, replacement: "sk-[redacted]" },
  // GitHub personal, OAuth, user-to-server, server-to-server and refresh tokens.
  { pattern: /\bgh[pousr]_[A-Za-z0-9]{16,}/g, replacement: "ghp_[redacted]" },
  { pattern: /\bgithub_pat_[A-Za-z0-9_]{20,}/g, replacement: "github_pat_[redacted]" },
  { pattern: /\bxox[abposr]-[A-Za-z0-9-]{10,}/g, replacement: "xox-[redacted]" },
  { pattern: /\bAKIA[A-Z0-9]{16}\b/g, replacement: "AKIA[redacted]" },
  { pattern: /\bya29\.[A-Za-z0-9._-]{20,}/g, replacement: "ya29.[redacted]" },
  // "eyJ" opens every base64url-encoded JSON object.
  {
    pattern: /\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{5,}/g,
    replacement: "[redacted jwt]",
  },
  { pattern: /\b(bearer|authorization)\s+[A-Za-z0-9._~+/-]{16,}=*/gi, replacement: "$1 [redacted]" },
  {
    pattern:
      /\b([A-Za-z0-9_]*(?:KEY|TOKEN|SECRET|PASSWORD|PASSWD|CREDENTIAL)[A-Za-z0-9_]*)(\s*[=:]\s*)(?:"[^\s"']{8,}"|[^\s"']{8,})/gi,
    replacement: "$1$2[redacted]",
  },
];

/** The text with every secret of a known form replaced by a marker. */
export function redactSecrets(text: string): string {
  return REDACTIONS.reduce((out, { pattern, replacement }) => out.replace(pattern, replacement), text);
}
