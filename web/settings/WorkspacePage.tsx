// How the app gets the user's attention, and whether checkpoint restore is live.
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { PageHeading, Row, Toggle } from "./controls";

export const NOTIFY_SOUND_NOTE =
  "You are only notified about a pane you are not looking at. The notification names the agent and the tab, never the command or its output.";
export const CHECKPOINT_RESTORE_NOTE =
  "Restore rewrites an isolated worktree back to a checkpoint. It takes a safety snapshot first, but it is still a rewrite: leave this off unless you want the Restore button live in the Worktrees panel.";

export function WorkspacePage() {
  const notifications = useWorkspaceStore((s) => s.notifications);
  const notifySound = useWorkspaceStore((s) => s.notifySound);
  const checkpointRestore = useWorkspaceStore((s) => s.checkpointRestore);
  const { setNotifications, setNotifySound, setCheckpointRestore } = useWorkspaceStore.getState();
  return (
    <div className="settings-page-body">
      <PageHeading
        title="Workspace"
        subtitle="How the app gets your attention, and what it is allowed to undo."
      />
      <Row label="Notify me when an agent needs input or finishes">
        {(id) => <Toggle id={id} on={notifications} onChange={setNotifications} />}
      </Row>
      <Row label="Play a sound with the notification" note={NOTIFY_SOUND_NOTE}>
        {(id) => <Toggle id={id} on={notifySound} onChange={setNotifySound} />}
      </Row>
      <Row label="Checkpoint restore" note={CHECKPOINT_RESTORE_NOTE}>
        {(id) => <Toggle id={id} on={checkpointRestore} onChange={setCheckpointRestore} />}
      </Row>
    </div>
  );
}
