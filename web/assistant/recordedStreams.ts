// Model event streams as the proxy passes them on, one per provider shape, with what a
// reader must report for each. Used by the reader's tests and the end-to-end model server.

export type Reported = ["token", string] | ["thinking", number] | ["error", string] | ["refund"];

export interface RecordedStream {
  name: string;
  body: string;
  reported: Reported[];
  outcome: "done" | "error";
}

const chunk = (delta: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
  `data: ${JSON.stringify({ id: "chatcmpl-9", object: "chat.completion.chunk", choices: [{ index: 0, delta, finish_reason: null }], ...extra })}\n\n`;

const big = "x".repeat(70_000);

export const RECORDED_STREAMS: readonly RecordedStream[] = [
  {
    name: "chat completions with a usage chunk",
    body:
      chunk({ role: "assistant", content: "" }) +
      chunk({ content: "Grüße " }) +
      chunk({ content: "— naïve 😀 " }) +
      chunk({ content: "日本語" }) +
      `data: ${JSON.stringify({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }] })}\n\n` +
      `data: ${JSON.stringify({ choices: [], usage: { prompt_tokens: 12, completion_tokens: 9 } })}\n\n` +
      "data: [DONE]\n\n",
    reported: [
      ["token", "Grüße "],
      ["token", "— naïve 😀 "],
      ["token", "日本語"],
    ],
    outcome: "done",
  },
  {
    name: "house model with thinking, keep-alives and CRLF",
    body:
      ": keep-alive\r\n\r\n" +
      'data: {"tarsel":{"thinking_chars":120}}\r\n\r\n' +
      ":\r\n" +
      'data:{"tarsel":{"thinking_chars":4096}}\r\n\r\n' +
      'data:   {"choices":[{"delta":{"content":"Run `make`"}}]}   \r\n\r\n' +
      "data: {not json}\r\n\r\n" +
      'data: {"choices":[{"delta":{"content":" again.\\n"}}],"tarsel":{"thinking_chars":4100}}\r\n\r\n' +
      "data: [DONE]\r\n\r\n" +
      'data: {"choices":[{"delta":{"content":"after the end"}}]}\r\n\r\n',
    reported: [
      ["thinking", 120],
      ["thinking", 4096],
      ["token", "Run `make`"],
      ["thinking", 4100],
      ["token", " again.\n"],
    ],
    outcome: "done",
  },
  {
    name: "messages events with thinking and usage",
    body:
      'event: message_start\ndata: {"type":"message_start","message":{"id":"msg_1","usage":{"input_tokens":30,"output_tokens":1}}}\n\n' +
      'event: content_block_start\ndata: {"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}}\n\n' +
      'event: content_block_delta\ndata: {"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Let me see"}}\n\n' +
      'event: ping\ndata: {"type": "ping"}\n\n' +
      'event: content_block_delta\ndata: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Hello"}}\n\n' +
      'event: content_block_delta\ndata: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":", world"}}\n\n' +
      'event: message_delta\ndata: {"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":15}}\n\n' +
      'event: message_stop\ndata: {"type":"message_stop"}\n\n',
    reported: [
      ["thinking", 10],
      ["token", "Hello"],
      ["token", ", world"],
    ],
    outcome: "done",
  },
  {
    name: "an event larger than a chunk, the body ending without a last line break",
    body: `: OPENROUTER PROCESSING\n\n${chunk({ content: big })}data: ${JSON.stringify({ choices: [{ delta: { content: "tail" } }] })}`,
    reported: [
      ["token", big],
      ["token", "tail"],
    ],
    outcome: "done",
  },
  {
    name: "an error event mid-stream",
    body:
      chunk({ content: "Partial" }) +
      'data: {"error":{"message":"Upstream overloaded","type":"overloaded_error"}}\n\n' +
      chunk({ content: "never" }),
    reported: [
      ["token", "Partial"],
      ["error", "Upstream overloaded"],
    ],
    outcome: "error",
  },
  {
    name: "an error event without a message",
    body: 'data: {"error":{"code":500}}\n\n',
    reported: [["error", "He did not answer this time. Give it a moment and try again."]],
    outcome: "error",
  },
  {
    name: "a body cut off inside an event",
    body: chunk({ content: "Complete" }) + 'data: {"choices":[{"delta":{"content":"cut of',
    reported: [
      ["token", "Complete"],
      ["error", "He did not answer this time. Give it a moment and try again."],
    ],
    outcome: "error",
  },
  {
    name: "a cut the service closed with an error event",
    body:
      chunk({ content: "Complete" }) +
      'data: {"choices":[{"delta":{"content":"cut of' +
      '\n\ndata: {"error":{"message":"openai broke off its reply: transfer closed."},"tarsel":{"refunded":true}}\n\n',
    reported: [
      ["token", "Complete"],
      ["refund"],
      ["error", "openai broke off its reply: transfer closed."],
    ],
    outcome: "error",
  },
];
