// Releases made in a test from the build: a copy of the binary with another version or
// updater key written into its release fields, a user-local installation of it, and update
// packages signed with a throwaway key.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { BINARY, ROOT } from "./app.ts";

export const SIGN_TOOL = join(ROOT, "build", "tools", "tarsel-sign");

const FIELDS = { version: ["tarsel-release-version=", 96], updaterKey: ["tarsel-release-updater-key=", 320] } as const;

let stripped: Buffer | undefined;

/** The build's binary as packages ship it: stripped (so its release fields are its only
 * copies of their markers), with those fields rewritten. */
export function stampedBinary(values: { version?: string; updaterKey?: string }): Buffer {
  if (stripped === undefined) {
    const dir = mkdtempSync(join(tmpdir(), "tarsel-stripped-"));
    execFileSync("strip", ["-o", join(dir, "tarsel"), BINARY]);
    stripped = readFileSync(join(dir, "tarsel"));
    rmSync(dir, { recursive: true });
  }
  const binary = Buffer.from(stripped);
  for (const [name, value] of Object.entries(values) as Array<[keyof typeof FIELDS, string | undefined]>) {
    if (value === undefined) continue;
    const [marker, size] = FIELDS[name];
    const at = binary.indexOf(marker);
    if (at < 0 || binary.indexOf(marker, at + 1) >= 0) throw new Error(`the binary has no single ${marker} field`);
    const field = Buffer.alloc(size);
    field.write(marker + value);
    if (marker.length + value.length >= size) throw new Error(`${name} does not fit its field`);
    field.copy(binary, at);
  }
  return binary;
}

/** The build's own version, read from its release field. */
export function buildVersion(): string {
  const binary = stampedBinary({});
  const [marker, size] = FIELDS.version;
  const at = binary.indexOf(marker);
  return binary.subarray(at + marker.length, at + size).toString("latin1").replace(/\0+$/, "");
}

/** `version` with its patch number raised by `by`. */
export function bumped(version: string, by = 1): string {
  const [major, minor, patch] = version.split(/[.+-]/).map(Number);
  return `${major}.${minor}.${patch + by}`;
}

/** A throwaway release key pair; `setting` is the value a build trusts. */
export function makeKeyPair(dir: string): { secretKey: string; setting: string } {
  const secretKey = join(dir, "release.key");
  const setting = execFileSync(SIGN_TOOL, ["keygen", "--secret-key", secretKey, "--public-key", join(dir, "release.pub")],
    { encoding: "utf8" }).trim();
  return { secretKey, setting };
}

/** Installs `binary` as version `version` under `root`; returns the program through `current`. */
export function installUserLocal(root: string, binary: Buffer, version: string): string {
  const bin = join(root, "versions", version, "bin");
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, "tarsel"), binary);
  chmodSync(join(bin, "tarsel"), 0o755);
  symlinkSync(join("versions", version), join(root, "current"));
  return join(root, "current", "bin", "tarsel");
}

/** The update package of `binary` as `version` (a tar.gz of one program folder). */
export function makeUpdatePackage(dir: string, binary: Buffer, version: string): string {
  const name = `tarselspace-${version}`;
  const bin = join(dir, "stage", name, "bin");
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, "tarsel"), binary);
  chmodSync(join(bin, "tarsel"), 0o755);
  const file = join(dir, `${name}-linux-x86_64.tar.gz`);
  execFileSync("tar", ["-czf", file, "-C", join(dir, "stage"), name]);
  return file;
}

/** Signs `file` with `secretKey`; returns the signature as an update manifest carries it. */
export function signPackage(secretKey: string, file: string): string {
  execFileSync(SIGN_TOOL, ["sign", "--secret-key", secretKey, file]);
  return readFileSync(`${file}.minisig`).toString("base64");
}
