// A stand-in for the native bridge global, for tests. It queues events emitted
// before ready() and delivers them afterwards, as the native side does.
import { vi } from "vitest";

import type { IpcArgs, TarselIpcGlobal } from "./ipc";

type Handler = (payload: unknown) => void;

export interface FakeBridge {
  invoke: ReturnType<typeof vi.fn<(cmd: string, args?: IpcArgs) => Promise<unknown>>>;
  unlistenCalls: number;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
}

/** Installs the fake as the global; `answer` decides each command's outcome. */
export function installFakeBridge(
  answer: (cmd: string, args?: IpcArgs) => unknown = () => null,
): FakeBridge {
  const handlers = new Map<string, Set<Handler>>();
  const queued: [string, unknown][] = [];
  let ready = false;

  const deliver = (event: string, payload: unknown) => {
    for (const h of [...(handlers.get(event) ?? [])]) h(payload);
  };

  const fake: FakeBridge = {
    invoke: vi.fn(async (cmd: string, args?: IpcArgs) => answer(cmd, args)),
    unlistenCalls: 0,
    emit(event, payload) {
      if (ready) deliver(event, payload);
      else queued.push([event, payload]);
    },
    listenerCount: (event) => handlers.get(event)?.size ?? 0,
  };

  const global: TarselIpcGlobal = {
    invoke: fake.invoke,
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set<Handler>();
      handlers.set(event, set);
      // Wrap so registering one function twice still counts as two listeners.
      const entry: Handler = (p) => handler(p);
      set.add(entry);
      return () => {
        fake.unlistenCalls += 1;
        set.delete(entry);
      };
    },
    async ready() {
      ready = true;
      for (const [event, payload] of queued.splice(0)) deliver(event, payload);
    },
  };
  vi.stubGlobal("__TARSEL_IPC__", global);
  return fake;
}
