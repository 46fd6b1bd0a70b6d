// An in-memory folder tree behind the file-system plugin, for tests.
import { installFakeBridge } from "../../foundation/fakeBridge";
import type { IpcArgs } from "../../foundation/ipc";

/** A folder tree in memory behind the file-system plugin's commands. */
export function fakeDisk(files: Record<string, string | null>, folders: string[] = []) {
  const dirs = new Set(folders);
  const unreadable = new Set(Object.keys(files).filter((path) => files[path] === null));
  const disk = new Map(Object.entries(files).map(([path, text]) => [path, text ?? ""]));
  const childrenOf = (dir: string) => {
    const names = new Map<string, boolean>();
    for (const path of [...disk.keys(), ...dirs]) {
      if (path.startsWith(`${dir}/`)) {
        const [name, ...rest] = path.slice(dir.length + 1).split("/");
        names.set(name!, rest.length > 0 || dirs.has(path));
      }
    }
    return [...names].map(([name, isDirectory]) => ({ name, isDirectory, isFile: !isDirectory, isSymlink: false }));
  };
  /** Set to make writes fail with this message. */
  const faults = { writeError: null as string | null };
  const bridge = installFakeBridge((cmd: string, args?: IpcArgs) => {
    const path = String(args?.path);
    switch (cmd) {
      case "plugin:fs|read_dir":
        return dirs.has(path) ? childrenOf(path) : Promise.reject(`No such folder: ${path}`);
      case "plugin:fs|read_text_file":
        return disk.has(path) && !unreadable.has(path) ? disk.get(path) : Promise.reject(`Cannot read ${path}`);
      case "plugin:fs|exists":
        return disk.has(path) || dirs.has(path);
      case "plugin:fs|mkdir":
        dirs.add(path);
        return null;
      case "plugin:fs|write_text_file":
        if (faults.writeError !== null) return Promise.reject(faults.writeError);
        disk.set(path, String(args?.data));
        return null;
      default:
        return Promise.reject(`unexpected ${cmd}`);
    }
  });
  return { disk, dirs, bridge, faults };
}
