// Key-value stores saved as JSON files in the application data folder.
import { invoke, type IpcArgs } from "./ipc";

export interface StoreOptions {
  /** Values for keys the file does not have; `reset()` returns to these. */
  defaults?: Record<string, unknown>;
  /** Save after changes: true waits for 100 ms without a change, a number for that many ms. */
  autoSave?: boolean | number;
}

const storeCommand = <T>(command: string, args: IpcArgs): Promise<T> =>
  invoke<T>(`plugin:store|${command}`, args);

// One object per native store, so every caller shares its queue.
const loaded = new Map<number, Store>();

export class Store {
  // Calls run one after another: the native side runs them on a pool and may otherwise
  // reorder a set and the get that follows it.
  private queue: Promise<unknown> = Promise.resolve();

  private constructor(
    /** The file name relative to the application data folder. */
    readonly path: string,
    readonly rid: number,
  ) {}

  /** Loads the store of `path` ("settings.json"); a second load returns the same store
   * with its first options. A damaged file loads as the defaults and is kept aside. */
  static async load(path: string, options?: StoreOptions): Promise<Store> {
    return Store.of(path, await storeCommand<number>("load", { path, options }));
  }

  /** The store of `path` if it is loaded already. */
  static async get(path: string): Promise<Store | null> {
    const rid = await storeCommand<number | null>("get_store", { path });
    return rid === null ? null : Store.of(path, rid);
  }

  private static of(path: string, rid: number): Store {
    let store = loaded.get(rid);
    if (store === undefined) {
      store = new Store(path, rid);
      loaded.set(rid, store);
    }
    return store;
  }

  private call<T>(command: string, args: IpcArgs = {}): Promise<T> {
    const run = this.queue.then(() => storeCommand<T>(command, { rid: this.rid, ...args }));
    this.queue = run.catch(() => undefined);
    return run;
  }

  /** The value, or undefined when the key is not set. */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await this.call<[T, boolean]>("get", { key });
    return exists ? value : undefined;
  }

  /** `undefined` is stored as null. */
  async set(key: string, value: unknown): Promise<void> {
    await this.call<null>("set", { key, value: value === undefined ? null : value });
  }

  has(key: string): Promise<boolean> {
    return this.call<boolean>("has", { key });
  }

  /** Whether the key was there. */
  delete(key: string): Promise<boolean> {
    return this.call<boolean>("delete", { key });
  }

  keys(): Promise<string[]> {
    return this.call<string[]>("keys");
  }

  values<T = unknown>(): Promise<T[]> {
    return this.call<T[]>("values");
  }

  entries<T = unknown>(): Promise<[string, T][]> {
    return this.call<[string, T][]>("entries");
  }

  length(): Promise<number> {
    return this.call<number>("length");
  }

  async clear(): Promise<void> {
    await this.call<null>("clear");
  }

  /** Back to the defaults given at load. */
  async reset(): Promise<void> {
    await this.call<null>("reset");
  }

  /** Reads the file again, dropping unsaved changes. */
  async reload(): Promise<void> {
    await this.call<null>("reload");
  }

  async save(): Promise<void> {
    await this.call<null>("save");
  }
}
