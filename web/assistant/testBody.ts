// A response body for the stream readers' tests: fed chunk by chunk, optionally failing at
// its end, and telling whether the reader cancelled it.
export function bodyOf(chunks: Uint8Array[], failWith?: Error) {
  let cancelled = false;
  let next = 0;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      const chunk = chunks[next++];
      if (chunk) controller.enqueue(chunk);
      else if (failWith) controller.error(failWith);
      else controller.close();
    },
    cancel() {
      cancelled = true;
    },
  });
  return { body, cancelled: () => cancelled };
}
