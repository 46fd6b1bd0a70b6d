// The native host's git, directory-link and file commands, acted out in node on the real disk
// with the real git executable the way the host runs it (LC_ALL=C, the given env on top), so
// the git layer is tested and measured against git itself, never a mock of it.
import { spawn } from "node:child_process";
import { constants, copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, rmdirSync, rmSync,
  statSync, symlinkSync, unlinkSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import type { IpcArgs } from "../../foundation/ipc";

function runGitProcess(args: IpcArgs): Promise<unknown> {
  const { cwd, args: gitArgs, env } = args as { cwd: string; args: string[]; env: Record<string, string> | null };
  return new Promise((resolve, reject) => {
    const child = spawn("git", gitArgs, {
      cwd,
      env: { ...process.env, ...TEST_GIT_ENV, LC_ALL: "C", ...(env ?? {}) },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const out: Buffer[] = [];
    const err: Buffer[] = [];
    child.stdout.on("data", (d: Buffer) => out.push(d));
    child.stderr.on("data", (d: Buffer) => err.push(d));
    child.on("error", (e) => reject(new Error(`failed to execute git: ${e.message}`)));
    child.on("close", (code) => resolve({
      stdout: Buffer.concat(out).toString("utf8"),
      stderr: Buffer.concat(err).toString("utf8"),
      code: code ?? -1,
      success: code === 0,
    }));
  });
}

/** Identity and defaults so commits work on any machine, whatever its global config. */
export const TEST_GIT_ENV: Record<string, string> = {
  GIT_AUTHOR_NAME: "Test", GIT_AUTHOR_EMAIL: "test@example.invalid",
  GIT_COMMITTER_NAME: "Test", GIT_COMMITTER_EMAIL: "test@example.invalid",
  GIT_CONFIG_GLOBAL: "/dev/null", GIT_CONFIG_NOSYSTEM: "1",
};

const str = (args: IpcArgs | undefined, key: string): string => String((args as Record<string, unknown>)[key]);

/** What the host answers to `cmd`; a thrown error is the host's rejection. */
export function realHostAnswer(cmd: string, args?: IpcArgs): unknown {
  switch (cmd) {
    case "run_git": return runGitProcess(args ?? {});
    case "link_dir":
      try {
        symlinkSync(str(args, "target"), str(args, "link"), "dir");
      } catch (e) {
        throw new Error(`link_dir failed: ${(e as Error).message}`);
      }
      return null;
    case "unlink_dir": {
      // As the host: nothing there is no error, and only a link is ever removed.
      const link = str(args, "link");
      const stat = lstatSync(link, { throwIfNoEntry: false });
      if (!stat) return null;
      if (!stat.isSymbolicLink()) throw new Error(`unlink_dir refused: not a link: ${link}`);
      unlinkSync(link);
      return null;
    }
    case "plugin:fs|read_dir": {
      const folder = str(args, "path");
      return readdirSync(folder, { withFileTypes: true }).map((entry) => {
        const target = statSync(join(folder, entry.name), { throwIfNoEntry: false });
        return { name: entry.name, isDirectory: target?.isDirectory() ?? false, isFile: target?.isFile() ?? false,
          isSymlink: entry.isSymbolicLink() };
      });
    }
    case "plugin:fs|exists": return existsSync(str(args, "path"));
    case "plugin:fs|read_text_file": return readFileSync(str(args, "path"), "utf8");
    case "plugin:fs|read_file": return new Uint8Array(readFileSync(str(args, "path")));
    case "plugin:fs|write_text_file": writeFileSync(str(args, "path"), str(args, "data")); return null;
    case "plugin:fs|write_file": writeFileSync(str(args, "path"), (args as { data: Uint8Array }).data); return null;
    case "plugin:fs|mkdir": mkdirSync(str(args, "path"), { recursive: true }); return null;
    // As the host: a linked source is copied as its file, with its mode and times; nothing is replaced.
    case "plugin:fs|copy_file": {
      const from = str(args, "from");
      const to = str(args, "to");
      copyFileSync(from, to, constants.COPYFILE_EXCL);
      const { atime, mtime } = statSync(from);
      utimesSync(to, atime, mtime);
      return null;
    }
    case "plugin:fs|remove": {
      const recursive = Boolean((args as { options?: { recursive?: boolean } }).options?.recursive);
      const path = str(args, "path");
      // As the host: without recursion a folder goes only when it is empty.
      if (!recursive && lstatSync(path).isDirectory()) rmdirSync(path);
      else rmSync(path, { recursive });
      return null;
    }
    default: throw new Error(`the test bridge has no command ${cmd}`);
  }
}
