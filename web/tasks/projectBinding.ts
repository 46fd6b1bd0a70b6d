// Plugs the task board and the agents store into the workspace's project binding, so that
// activating a tab's project pulls that project's tasks and agents.
import { useAgentsStore } from "../agents/agentsStore";
import { platformApi } from "../platform/platformApi";
import { setProjectSync, type ProjectSync } from "../workspace/projectSync";
import { useTasksStore } from "./tasksStore";

export const projectBinding: ProjectSync = {
  listProjectIds: async () => {
    const projects = await platformApi.listProjects();
    if (!Array.isArray(projects)) throw new Error("The project list is not a list");
    return projects.map((project) => project.id);
  },
  setTasksProject: (projectId) => useTasksStore.getState().setProject(projectId),
  pullTasks: async (projectId) => {
    // Another tab may have become active meanwhile; its own binding pulls for it.
    if (useTasksStore.getState().projectId === projectId) await useTasksStore.getState().pullFromPlatform();
  },
  pullAgents: (projectId) => useAgentsStore.getState().pullFromPlatform(projectId),
};

setProjectSync(projectBinding);
