// Binding a tab to a service project reaches into the tasks board, the
// agents store and the platform client. They plug themselves in here, so the
// workspace store needs none of them. Calls made before anything is plugged in
// are not lost: the latest one runs when the sync is installed.

export interface ProjectSync {
  /** Ids of the account's projects; rejects when they cannot be listed. */
  listProjectIds(): Promise<readonly string[]>;
  /** Sets the tasks board's project; null clears it. */
  setTasksProject(projectId: string | null): void;
  /** Pulls the project's tasks from the service. */
  pullTasks(projectId: string): Promise<void>;
  /** Pulls the project's agents from the service. */
  pullAgents(projectId: string): Promise<void>;
}

type Request =
  | { kind: "sync"; projectId: string; forgetSession: (projectId: string) => void }
  | { kind: "clear" };

let installed: ProjectSync | null = null;
let pending: Request | null = null;

/** Installs the sync (null uninstalls it) and runs a request that waited for it. */
export function setProjectSync(next: ProjectSync | null): void {
  installed = next;
  const request = pending;
  pending = null;
  if (next && request) run(next, request);
}

function run(sync: ProjectSync, request: Request): void {
  if (request.kind === "clear") {
    quietly(() => sync.setTasksProject(null));
  } else {
    void syncWith(sync, request.projectId, request.forgetSession);
  }
}

function quietly(action: () => void): void {
  try {
    action();
  } catch {
    // Project binding is background work: it never fails visibly.
  }
}

async function quietlyAsync(action: () => Promise<unknown>): Promise<void> {
  try {
    await action();
  } catch {
    // As above.
  }
}

async function syncWith(
  sync: ProjectSync,
  projectId: string,
  forgetSession: (projectId: string) => void,
): Promise<void> {
  let ids: readonly string[] | null = null;
  try {
    ids = await sync.listProjectIds();
  } catch {
    // Offline or signed out: bind to the local copy anyway.
  }
  if (ids !== null && Array.isArray(ids) && !ids.includes(projectId)) {
    // The project was deleted on the service: do not reopen it next time.
    quietly(() => forgetSession(projectId));
    return;
  }
  quietly(() => sync.setTasksProject(projectId));
  await quietlyAsync(() => sync.pullTasks(projectId));
  await quietlyAsync(() => sync.pullAgents(projectId));
}

/**
 * Binds the tasks board to `projectId` and pulls its tasks and agents. A
 * project the service no longer lists is not bound; `forgetSession` drops it
 * from the saved session instead. Never rejects.
 */
export function syncTabProject(
  projectId: string,
  forgetSession: (projectId: string) => void,
): Promise<void> {
  if (!installed) {
    pending = { kind: "sync", projectId, forgetSession };
    return Promise.resolve();
  }
  return syncWith(installed, projectId, forgetSession);
}

/** Leaves the tasks board without a project. */
export function clearTasksProject(): void {
  if (!installed) {
    pending = { kind: "clear" };
    return;
  }
  const sync = installed;
  quietly(() => sync.setTasksProject(null));
}

/** Test seam: nothing installed, nothing waiting. */
export function resetProjectSyncForTests(): void {
  installed = null;
  pending = null;
}
