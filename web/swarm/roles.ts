// The roles a swarm agent can take: each role's prompt, and how every agent is
// taught to reach the others through the mail folders.

export type SwarmRole = "coordinator" | "scout" | "builder" | "reviewer";

export interface RoleInfo {
  role: SwarmRole;
  name: string;
  /** Colour of the role's dot, a theme property with its fallback. */
  dot: string;
  prompt: string;
}

/** Appended to every role prompt; it begins with a space so it reads as the prompt's next sentence. */
export const MAIL_INSTRUCTIONS =
  " Mail from the user or another agent arrives as a line in your terminal naming a file to read; " +
  "act on it and reply by following the reply: line in that file's header. To start a message, " +
  "write a file into .tarsel/mail/outbox/ whose first line is 'to: <recipient>' ('to: you' reaches " +
  "the user) and second line is 'from: <your name>'.";

export const ROLES: readonly RoleInfo[] = [
  {
    role: "coordinator",
    name: "Coordinator",
    dot: "var(--hv-accent-orange, #ff6b35)",
    prompt:
      "You are the swarm coordinator. Break the goal into tasks, dispatch them to the builder and " +
      "scout agents by mail, and advance the pipeline. Post concise status to the user by mail.",
  },
  {
    role: "scout",
    name: "Scout",
    dot: "var(--hv-text-2, #7d8590)",
    prompt:
      "You are a scout. Explore the codebase and external docs to gather the context the builders " +
      "need, and mail your findings to the coordinator.",
  },
  {
    role: "builder",
    name: "Builder",
    dot: "var(--hv-success, #3fb950)",
    prompt:
      "You are a builder. Implement the assigned task end to end, then mail the reviewer what you " +
      "changed and how to check it.",
  },
  {
    role: "reviewer",
    name: "Reviewer",
    dot: "var(--hv-accent-red, #f85149)",
    prompt:
      "You are a reviewer. Verify the builder's work, run the checks, and mail pass or fail with " +
      "specifics to the builder and the coordinator.",
  },
];

export function roleInfo(role: string): RoleInfo | undefined {
  return ROLES.find((info) => info.role === role);
}

/** The system prompt an agent of `role` starts with. */
export function rolePrompt(info: RoleInfo): string {
  return info.prompt + MAIL_INSTRUCTIONS;
}
