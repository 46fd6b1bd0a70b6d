// The row of workspace tabs: status, title, agent and pane counts, rename in place, close.
import { Plus, X } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import { useShallow } from "zustand/react/shallow";

import { IconButton } from "../../frame/IconButton";
import { usePaneBlocks } from "../paneBlocks";
import type { Tab } from "../records";
import { useWorkspaceStore } from "../workspaceStore";
import { closeTabAsking } from "./guardedActions";
import { tabActivity } from "./tabActivity";
import "./views.css";

const plural = (count: number, one: string, many: string) =>
  `${count} ${count === 1 ? one : many}`;

function TitleEditor({ tab, onDone }: { tab: Tab; onDone: () => void }) {
  const [text, setText] = useState(tab.title);
  // Enter and Escape end the edit before the field's blur does; only the first end counts.
  const ended = useRef(false);
  const end = (commit: boolean) => {
    if (ended.current) return;
    ended.current = true;
    const title = text.trim();
    if (commit && title !== "" && title !== tab.title) {
      useWorkspaceStore.getState().renameTab(tab.id, title);
    }
    onDone();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") end(true);
    else if (event.key === "Escape") end(false);
    else return;
    event.preventDefault();
    event.stopPropagation();
  };
  return (
    <input
      className="hv-tab-input"
      aria-label="Tab title"
      value={text}
      autoFocus
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => setText(event.currentTarget.value)}
      onKeyDown={onKeyDown}
      onBlur={() => end(true)}
    />
  );
}

function TabButton({ tab, active }: { tab: Tab; active: boolean }) {
  const [editing, setEditing] = useState(false);
  const activity = usePaneBlocks(useShallow((state) => tabActivity(tab, state.byPane)));
  const panes = tab.panes.length;
  return (
    <div
      className={`hv-tab${active ? " hv-tab-active" : ""}`}
      data-color={tab.color}
    >
      {editing ? (
        <TitleEditor tab={tab} onDone={() => setEditing(false)} />
      ) : (
        <button
          type="button"
          role="tab"
          aria-selected={active}
          aria-label={tab.title}
          className="hv-tab-main"
          title={tab.title}
          onClick={() => {
            if (!active) useWorkspaceStore.getState().switchTab(tab.id);
          }}
          onDoubleClick={() => setEditing(true)}
        >
          <span className="hv-tab-dot" data-status={activity.dot} aria-hidden="true" />
          <span className="hv-tab-title">{tab.title}</span>
          {activity.working > 0 && (
            <span
              className="hv-tab-badge hv-tab-badge-working"
              title={plural(activity.working, "agent working", "agents working")}
            >
              {activity.working}
            </span>
          )}
          <span className="hv-tab-badge" title={plural(panes, "pane", "panes")}>
            {panes}
          </span>
        </button>
      )}
      <button
        type="button"
        className="hv-tab-close"
        aria-label="Close tab"
        title="Close tab"
        onClick={() => closeTabAsking(tab.id)}
      >
        <X size={12} strokeWidth={2} aria-hidden="true" />
      </button>
    </div>
  );
}

export function TabBar() {
  const tabs = useWorkspaceStore((state) => state.tabs);
  const activeId = useWorkspaceStore((state) => state.activeTab().id);
  return (
    <div className="hv-tabs">
      <div className="hv-tabs-list hv-scroll-thin" role="tablist" aria-label="Tabs">
        {tabs.map((tab) => (
          <TabButton key={tab.id} tab={tab} active={tab.id === activeId} />
        ))}
      </div>
      <IconButton
        label="New tab"
        icon={Plus}
        className="hv-tabs-new"
        iconSize={14}
        onClick={() => useWorkspaceStore.getState().newTab()}
      />
    </div>
  );
}
