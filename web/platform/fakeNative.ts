// A stand-in for the native side of the account connection, for tests: the credential
// item, the auth file (the store's view of it and its text on disk) and the deep-link
// and browser commands.
import type { IpcArgs } from "../foundation/ipc";
import { installFakeBridge, type FakeBridge } from "../foundation/fakeBridge";
import { resetAuthFileForTests } from "./authFile";

export interface FakeNative {
  bridge: FakeBridge;
  /** The credential item; undefined when the store holds none. */
  credential: string | undefined;
  /** The auth file's text on disk; null when there is no file. */
  disk: string | null;
  /** What the loaded store holds. */
  members: Record<string, unknown>;
  /** Commands that fail with this text. */
  failing: Set<string>;
  /** The store opens before the file is written, so it starts empty. */
  opensEmpty: boolean;
  launchedWith: string[] | null;
  opened: string[];
}

function parse(text: string | null): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text ?? "{}");
    return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function installFakeNative(setup: Partial<FakeNative> = {}): FakeNative {
  resetAuthFileForTests();
  const fake: FakeNative = {
    credential: undefined,
    disk: null,
    members: {},
    failing: new Set(),
    opensEmpty: false,
    launchedWith: null,
    opened: [],
    ...setup,
  } as FakeNative;
  const key = (args?: IpcArgs) => String(args?.key);

  const answers: Record<string, (args?: IpcArgs) => unknown> = {
    credential_read: () => fake.credential ?? null,
    credential_write: (args) => void (fake.credential = String(args?.token)),
    credential_delete: () => void (fake.credential = undefined),
    "plugin:store|load": () => {
      fake.members = fake.opensEmpty ? {} : parse(fake.disk);
      return 7;
    },
    "plugin:store|get": (args) => [fake.members[key(args)] ?? null, key(args) in fake.members],
    "plugin:store|set": (args) => void (fake.members[key(args)] = args?.value),
    "plugin:store|delete": (args) => delete fake.members[key(args)],
    "plugin:store|save": () => void (fake.disk = JSON.stringify(fake.members)),
    "plugin:store|reload": () => void (fake.members = parse(fake.disk)),
    "plugin:path|resolve_directory": () => "/data",
    "plugin:path|join": (args) => (args?.paths as string[]).join("/"),
    "plugin:fs|exists": (args) => args?.path === "/data/tarsel-auth.json" && fake.disk !== null,
    "plugin:fs|read_text_file": () => fake.disk ?? "",
    "plugin:deep-link|get_current": () => fake.launchedWith,
    "plugin:shell|open": (args) => void fake.opened.push(String(args?.path)),
    "plugin:webview|create_webview_window": () => null,
  };
  fake.bridge = installFakeBridge((cmd, args) => {
    if (fake.failing.has(cmd)) throw new Error(`${cmd} failed`);
    const answer = answers[cmd];
    if (!answer) throw new Error(`unexpected command ${cmd}`);
    return answer(args) ?? null;
  });
  return fake;
}
