// The board's project picker: the active service project, the account's projects, and
// creating a new one.
import { ChevronDown, FolderKanban, Plus, RefreshCw, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { useAgentsStore } from "../agents/agentsStore";
import { errorMessage } from "../foundation/ipc";
import { platformApi, type Project } from "../platform/platformApi";
import { useIsConnected } from "../platform/useAccount";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { DELETE_CONFIRM_MS } from "./TaskEditor";
import { useTasksStore } from "./tasksStore";

/** Makes `project` the board's project and the active tab's, and pulls what it holds. */
export function chooseProject(project: Project): void {
  useTasksStore.getState().setProject(project.id);
  useWorkspaceStore.getState().bindActiveTabProject(project.id, project.name);
  void useTasksStore.getState().pullFromPlatform();
  void useAgentsStore.getState().pullFromPlatform(project.id);
}

export function ProjectPicker() {
  const connected = useIsConnected();
  const projectId = useTasksStore((state) => state.projectId);
  const [projects, setProjects] = useState<Project[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [naming, setNaming] = useState<string | null>(null);
  const loads = useRef(0);
  const [deleting, setDeleting] = useState<string | null>(null);
  const disarm = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const arm = (id: string | null) => {
    clearTimeout(disarm.current);
    setDeleting(id);
    if (id !== null) disarm.current = setTimeout(() => setDeleting(null), DELETE_CONFIRM_MS);
  };
  useEffect(() => () => clearTimeout(disarm.current), []);
  const root = useRef<HTMLDivElement>(null);

  const load = useCallback(async () => {
    const ticket = ++loads.current;
    setLoading(true);
    setError(null);
    try {
      const list = await platformApi.listProjects();
      if (ticket === loads.current) setProjects(Array.isArray(list) ? list : []);
    } catch (err) {
      if (ticket === loads.current) setError(errorMessage(err));
    } finally {
      if (ticket === loads.current) setLoading(false);
    }
  }, []);

  // The name of the active project needs the list.
  useEffect(() => {
    if (connected && projects === null && (open || projectId !== null)) void load();
  }, [connected, projects, open, projectId, load]);
  useEffect(() => {
    if (!connected) {
      setProjects(null);
      setOpen(false);
    }
  }, [connected]);
  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open]);

  if (!connected) {
    return (
      <span className="hv-task-picker-off" title="Connect in Settings → Platform Connection">
        Not connected
      </span>
    );
  }

  const active = projects?.find((project) => project.id === projectId);
  const label = projectId === null ? "Select project" : (active?.name ?? "Project");

  const choose = (project: Project) => {
    chooseProject(project);
    setOpen(false);
  };
  const create = async () => {
    const name = (naming ?? "").trim();
    if (name === "") return;
    setError(null);
    try {
      const project = await platformApi.createProject(name);
      setProjects((list) => [project, ...(list ?? []).filter((other) => other.id !== project.id)]);
      setNaming(null);
      choose(project);
    } catch (err) {
      setError(errorMessage(err));
    }
  };

  const remove = async (project: Project) => {
    if (deleting !== project.id) {
      arm(project.id);
      return;
    }
    arm(null);
    setError(null);
    try {
      await platformApi.deleteProject(project.id);
    } catch (err) {
      setError(errorMessage(err));
      return;
    }
    setProjects((list) => (list ?? []).filter((other) => other.id !== project.id));
    useWorkspaceStore.getState().forgetProject(project.id);
    // The board may show it without any tab being bound to it.
    if (useTasksStore.getState().projectId === project.id) useTasksStore.getState().setProject(null);
  };

  return (
    <div className="hv-task-picker" ref={root}>
      <button
        type="button"
        className="hv-task-picker-button"
        title="Active platform project"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <FolderKanban size={13} aria-hidden="true" />
        <span className="hv-task-picker-name">{label}</span>
        <ChevronDown size={12} aria-hidden="true" />
      </button>
      {open && (
        <div className="hv-task-picker-menu hv-glass hv-pop-in" role="menu" aria-label="Projects">
          <div className="hv-task-picker-head">
            <span>Projects</span>
            <button
              type="button"
              className="hv-task-icon-button"
              aria-label="Refresh"
              title="Refresh"
              onClick={() => void load()}
            >
              <RefreshCw size={12} aria-hidden="true" className={loading ? "hv-task-spin" : undefined} />
            </button>
          </div>
          {projects === null && loading && <p className="hv-task-picker-note">Loading…</p>}
          {projects !== null && projects.length === 0 && <p className="hv-task-picker-note">No projects yet.</p>}
          {projects?.map((project) => (
            <div key={project.id} className="hv-task-picker-row">
              <button
                type="button"
                role="menuitem"
                className={`hv-task-picker-item${project.id === projectId ? " hv-task-picker-item-on" : ""}`}
                title={project.description}
                onClick={() => choose(project)}
              >
                {project.name}
              </button>
              <button
                type="button"
                className="hv-task-icon-button hv-task-picker-delete"
                aria-label={deleting === project.id ? `Delete ${project.name}?` : `Delete ${project.name}`}
                title={deleting === project.id ? "Click again to delete this project" : "Delete project"}
                onClick={() => void remove(project)}
              >
                {deleting === project.id ? "Delete?" : <Trash2 size={12} aria-hidden="true" />}
              </button>
            </div>
          ))}
          {naming === null ? (
            <button type="button" role="menuitem" className="hv-task-picker-item" onClick={() => setNaming("")}>
              <Plus size={12} aria-hidden="true" />
              New project
            </button>
          ) : (
            <div className="hv-task-picker-new">
              <input
                value={naming}
                placeholder="New project name"
                aria-label="New project name"
                autoFocus
                onChange={(event) => setNaming(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") {
                    event.preventDefault();
                    void create();
                  } else if (event.key === "Escape") {
                    event.stopPropagation();
                    setNaming(null);
                  }
                }}
              />
              <button type="button" className="frame-button" onClick={() => void create()}>
                Add
              </button>
            </div>
          )}
          {error && (
            <p className="hv-task-error" role="alert">
              {`⚠ ${error}`}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
