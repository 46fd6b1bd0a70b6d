// The service's projects on the home view, for a connected user.
import { FolderKanban, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { getAuthToken } from "../platform/authToken";
import { platformApi, type Project } from "../platform/platformApi";
import { useWorkspaceStore } from "../workspace/workspaceStore";

type Listing =
  | { phase: "loading" }
  | { phase: "failed" }
  | { phase: "loaded"; projects: Project[] };

/** Loads the project list whenever the session changes; `retry` loads it again. */
function useProjectList(): [Listing, () => void, (id: string) => void] {
  const [listing, setListing] = useState<Listing>({ phase: "loading" });
  const [attempt, setAttempt] = useState(0);
  const token = getAuthToken();
  useEffect(() => {
    let live = true;
    setListing({ phase: "loading" });
    platformApi.listProjects().then(
      (projects) => live && setListing({ phase: "loaded", projects: Array.isArray(projects) ? projects : [] }),
      () => live && setListing({ phase: "failed" }),
    );
    return () => {
      live = false;
    };
  }, [token, attempt]);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  const drop = useCallback(
    (id: string) =>
      setListing((now) => (now.phase === "loaded" ? { ...now, projects: now.projects.filter((p) => p.id !== id) } : now)),
    [],
  );
  return [listing, retry, drop];
}

export function HomeProjects() {
  const [listing, retry, drop] = useProjectList();
  if (listing.phase === "loading") return <p className="hv-home-empty">Loading projects…</p>;
  if (listing.phase === "failed") {
    return (
      <p className="hv-home-empty" role="alert">
        Couldn't load projects.{" "}
        <button type="button" className="hv-home-link" onClick={retry}>
          Retry
        </button>
      </p>
    );
  }
  if (listing.projects.length === 0) return <p className="hv-home-empty">No projects yet.</p>;
  return (
    <ul className="hv-home-recents" aria-label="Projects">
      {listing.projects.map((project) => (
        <li key={project.id}>
          <ProjectRow project={project} onDeleted={() => drop(project.id)} />
        </li>
      ))}
    </ul>
  );
}

function openProject(project: Project): void {
  const store = useWorkspaceStore.getState();
  const recent = store.recents.find((entry) => entry.projectId === project.id);
  store.launchWorkspace({
    projectId: project.id,
    projectName: project.name,
    ...(recent
      ? { folder: recent.folder, layoutId: recent.layoutId, mode: recent.mode }
      : { layoutId: "single", mode: "space" }),
  });
}

function ProjectRow({ project, onDeleted }: { project: Project; onDeleted(): void }) {
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const remove = async () => {
    setBusy(true);
    setError(null);
    try {
      await platformApi.deleteProject(project.id);
      useWorkspaceStore.getState().forgetProject(project.id);
      onDeleted();
    } catch (e) {
      const text = e instanceof Error ? e.message.trim() : "";
      setError(text || "Could not delete that project.");
      setBusy(false);
    }
  };
  if (asking) {
    return (
      <div className="hv-home-project-confirm" role="group" aria-label={`Delete ${project.name}`}>
        <p>Delete "{project.name}" and its tasks &amp; agents?</p>
        <button type="button" className="hv-home-link" disabled={busy} onClick={() => void remove()}>
          Delete
        </button>
        <button type="button" className="hv-home-link" disabled={busy} onClick={() => setAsking(false)}>
          Cancel
        </button>
        {error && <p role="alert">{error}</p>}
      </div>
    );
  }
  return (
    <div className="hv-home-project">
      <button type="button" className="hv-home-recent hv-press" title={project.name} onClick={() => openProject(project)}>
        <FolderKanban size={14} strokeWidth={1.75} aria-hidden="true" />
        <span className="hv-home-recent-name">{project.name}</span>
      </button>
      <button
        type="button"
        className="hv-home-project-delete hv-press"
        aria-label={`Delete project ${project.name}`}
        title="Delete project"
        onClick={() => setAsking(true)}
      >
        <Trash2 size={12} strokeWidth={1.75} aria-hidden="true" />
      </button>
    </div>
  );
}
