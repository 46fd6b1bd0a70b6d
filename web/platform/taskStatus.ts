// Task states as the application names them and as the service sends them.

export type TaskStatus = "todo" | "in-progress" | "in-review" | "complete" | "cancelled";
export type WireTaskStatus = "TODO" | "IN_PROGRESS" | "IN_REVIEW" | "COMPLETE" | "CANCELLED";

const TO_WIRE: Record<TaskStatus, WireTaskStatus> = {
  todo: "TODO",
  "in-progress": "IN_PROGRESS",
  "in-review": "IN_REVIEW",
  complete: "COMPLETE",
  cancelled: "CANCELLED",
};

const FROM_WIRE = new Map<string, TaskStatus>(
  Object.entries(TO_WIRE).map(([local, wire]) => [wire, local as TaskStatus]),
);

/** A wire status the application does not know reads as "todo". */
export function statusFromWire(status: unknown): TaskStatus {
  return (typeof status === "string" && FROM_WIRE.get(status)) || "todo";
}

/** A local status the service does not know is sent as "TODO". */
export function statusToWire(status: string): WireTaskStatus {
  return Object.hasOwn(TO_WIRE, status) ? TO_WIRE[status as TaskStatus] : "TODO";
}
