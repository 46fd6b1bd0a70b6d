// The Kanban board of the active project's tasks: drag cards between status columns,
// open one to edit it or start an agent on it.
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import { BookOpen, Plus, RefreshCw } from "lucide-react";
import { memo, useEffect, useMemo, useState, type KeyboardEvent } from "react";

import { boardColumns, type BoardColumn } from "./board";
import { ProjectPicker } from "./ProjectPicker";
import { TaskEditor } from "./TaskEditor";
import { isTaskStatus, visibleTasks, type Task } from "./taskRecords";
import { useTasksStore } from "./tasksStore";
import "./tasks.css";

// A press that moves less than this is a click that opens the card.
const DRAG_DISTANCE_PX = 4;

export function TasksBoard() {
  const tasks = useTasksStore((state) => state.tasks);
  const projectId = useTasksStore((state) => state.projectId);
  const syncing = useTasksStore((state) => state.syncing);
  const syncError = useTasksStore((state) => state.syncError);
  const columns = useMemo(() => boardColumns(visibleTasks({ tasks, projectId })), [tasks, projectId]);
  const [editing, setEditing] = useState<string | null>(null);
  const [dragged, setDragged] = useState<Task | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: DRAG_DISTANCE_PX } }));
  const edited = editing === null ? undefined : tasks.find((task) => task.id === editing);

  useEffect(() => {
    void useTasksStore.getState().pullFromPlatform();
  }, []);

  const addTask = () => setEditing(useTasksStore.getState().addTask("").id);
  const closeEditor = () => {
    const id = editing;
    setEditing(null);
    const stored = useTasksStore.getState().tasks.find((task) => task.id === id);
    // An added task left untouched leaves nothing behind.
    if (stored && stored.instructions.trim() === "" && (stored.taskKnowledge ?? "") === "") {
      useTasksStore.getState().deleteTask(stored.id);
    }
  };
  const dragStart = ({ active }: DragStartEvent) =>
    setDragged(useTasksStore.getState().tasks.find((task) => task.id === active.id) ?? null);
  const dragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    if (over && isTaskStatus(over.id)) useTasksStore.getState().moveTask(String(active.id), over.id);
  };

  return (
    <section className="hv-tasks" aria-label="Kanban">
      <header className="hv-tasks-header">
        <h3 className="hv-tasks-heading">Kanban</h3>
        <ProjectPicker />
        <span className="hv-task-spacer" />
        <button type="button" className="frame-button hv-tasks-add" onClick={addTask}>
          <Plus size={14} aria-hidden="true" />
          Task
        </button>
        <button
          type="button"
          className="hv-task-icon-button"
          aria-label="Sync with TarselMCP"
          title="Sync with TarselMCP"
          disabled={syncing}
          onClick={() => void useTasksStore.getState().pullFromPlatform()}
        >
          <RefreshCw size={14} aria-hidden="true" className={syncing ? "hv-task-spin" : undefined} />
        </button>
      </header>
      {syncError && !syncing && (
        <p className="hv-tasks-sync-error" role="status">
          {syncError}
        </p>
      )}
      <DndContext
        sensors={sensors}
        onDragStart={dragStart}
        onDragEnd={dragEnd}
        onDragCancel={() => setDragged(null)}
      >
        <div className="hv-tasks-columns">
          {columns.map((column) => (
            <ColumnView key={column.status} column={column} onOpen={setEditing} />
          ))}
        </div>
        <DragOverlay dropAnimation={null}>
          {dragged && <CardFace task={dragged} className="hv-task-card hv-task-card-lifted" />}
        </DragOverlay>
      </DndContext>
      {edited && <TaskEditor key={edited.id} task={edited} onClose={closeEditor} />}
    </section>
  );
}

const ColumnView = memo(function ColumnView({ column, onOpen }: { column: BoardColumn; onOpen: (id: string) => void }) {
  const { setNodeRef, isOver } = useDroppable({ id: column.status });
  return (
    <section
      ref={setNodeRef}
      className={`hv-task-column${isOver ? " hv-task-column-over" : ""}`}
      aria-label={column.label}
      data-status={column.status}
    >
      <header className="hv-task-column-head">
        <span className="hv-task-dot" style={{ background: column.colour }} aria-hidden="true" />
        <span className="hv-task-column-label">{column.label}</span>
        <span className="hv-task-count">{column.tasks.length}</span>
      </header>
      <div className="hv-task-cards">
        {column.tasks.length === 0 ? (
          <p className="hv-task-empty">Drop tasks here</p>
        ) : (
          column.tasks.map((task) => <Card key={task.id} task={task} onOpen={onOpen} />)
        )}
      </div>
    </section>
  );
});

// Only the card under the pointer holds a draggable: the drag library re-renders every
// draggable on each pointer move, which a board of thousands of cards cannot afford.
const Card = memo(function Card({ task, onOpen }: { task: Task; onOpen: (id: string) => void }) {
  const [live, setLive] = useState(false);
  const open = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen(task.id);
    }
  };
  const props = { onClick: () => onOpen(task.id), onKeyDown: open };
  if (live) return <LiveCard task={task} props={props} onLeave={() => setLive(false)} />;
  return (
    <CardFace
      task={task}
      className="hv-task-card"
      props={{ ...props, role: "button", tabIndex: 0, onPointerEnter: () => setLive(true) }}
    />
  );
});

interface LiveCardProps {
  task: Task;
  props: React.HTMLAttributes<HTMLElement>;
  onLeave: () => void;
}

function LiveCard({ task, props, onLeave }: LiveCardProps) {
  const { setNodeRef, listeners, attributes, isDragging } = useDraggable({ id: task.id });
  return (
    <CardFace
      task={task}
      className={`hv-task-card${isDragging ? " hv-task-card-placeholder" : ""}`}
      nodeRef={setNodeRef}
      props={{
        ...attributes,
        ...listeners,
        ...props,
        onPointerLeave: () => {
          if (!isDragging) onLeave();
        },
      }}
    />
  );
}

interface CardFaceProps {
  task: Task;
  className: string;
  nodeRef?: (node: HTMLElement | null) => void;
  props?: React.HTMLAttributes<HTMLElement>;
}

function CardFace({ task, className, nodeRef, props }: CardFaceProps) {
  return (
    <article ref={nodeRef} className={className} data-task-id={task.id} {...props}>
      <p className="hv-task-card-text">{task.instructions.trim() === "" ? "(untitled)" : task.instructions}</p>
      <footer className="hv-task-card-foot">
        {task.taskKnowledge && <BookOpen size={12} aria-label="Has knowledge" />}
        <span className="hv-task-card-date">{new Date(task.createdAt).toLocaleDateString()}</span>
      </footer>
    </article>
  );
}
