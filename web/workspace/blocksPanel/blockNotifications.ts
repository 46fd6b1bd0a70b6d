// Desktop notifications for panes whose agent waits on the user or ends a long
// run. Watches every pane's block snapshots and the workspace's tabs; sending is
// best effort, so every failure is swallowed.
import {
  isPermissionGranted,
  MESSAGE_SOUND,
  requestPermission,
  sendNotification,
} from "../../foundation/notification";
import type { CommandBlock } from "../blocks/types";
import { usePaneBlocks } from "../paneBlocks";
import type { Tab } from "../records";
import { useWorkspaceStore } from "../workspaceStore";
import {
  attentionOf,
  notificationFor,
  type BlockNotification,
  type NotifyContext,
  type PaneAttention,
} from "./notificationRules";

type BlockLists = Readonly<Record<string, readonly CommandBlock[]>>;

function windowHasFocus(): boolean {
  return typeof document !== "undefined" && document.hasFocus();
}

/** Shows a notification when the desktop allows it; every failure is swallowed. */
export async function deliverNotification(notification: BlockNotification): Promise<void> {
  try {
    if (!(await isPermissionGranted()) && (await requestPermission()) !== "granted") return;
    await sendNotification(notification);
  } catch {
    // No notification service, or no bridge: nothing the user needs to hear about.
  }
}

function contextFor(paneId: string, tab: Tab): NotifyContext {
  const workspace = useWorkspaceStore.getState();
  const pane = tab.panes.find((candidate) => candidate.id === paneId);
  const active = workspace.activeTab();
  const context: NotifyContext = {
    enabled: workspace.notifications,
    inView: windowHasFocus() && active.id === tab.id && tab.activePaneId === paneId,
    tabTitle: tab.title,
  };
  if (workspace.notifySound) context.sound = MESSAGE_SOUND;
  if (pane?.agentConfig) context.agent = { name: pane.agentConfig.name };
  return context;
}

/** Starts watching; the returned function stops it (safe to call twice). */
export function startBlockNotifications(): () => void {
  const records = new Map<string, PaneAttention>();
  let seen: BlockLists = {};

  const tabOf = (paneId: string): Tab | undefined =>
    useWorkspaceStore.getState().tabs.find((tab) => tab.panes.some((p) => p.id === paneId));

  const onSnapshots = (byPane: BlockLists) => {
    for (const [paneId, blocks] of Object.entries(byPane)) {
      if (seen[paneId] === blocks) continue;
      const tab = tabOf(paneId);
      if (!tab) continue;
      const notification = notificationFor(records.get(paneId), blocks, contextFor(paneId, tab));
      records.set(paneId, attentionOf(blocks, records.get(paneId)));
      if (notification) void deliverNotification(notification);
    }
    // A pane whose blocks were cleared was unmounted or respawned: it starts afresh.
    for (const paneId of records.keys()) if (!(paneId in byPane)) records.delete(paneId);
    seen = byPane;
  };

  const onTabs = (tabs: readonly Tab[]) => {
    const live = new Set(tabs.flatMap((tab) => tab.panes.map((pane) => pane.id)));
    for (const paneId of records.keys()) if (!live.has(paneId)) records.delete(paneId);
  };

  onSnapshots(usePaneBlocks.getState().byPane);
  const stopBlocks = usePaneBlocks.subscribe((state) => onSnapshots(state.byPane));
  const stopTabs = useWorkspaceStore.subscribe((state, previous) => {
    if (state.tabs !== previous.tabs) onTabs(state.tabs);
  });
  return () => {
    stopBlocks();
    stopTabs();
  };
}
