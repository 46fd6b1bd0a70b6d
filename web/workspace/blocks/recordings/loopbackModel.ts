// A scripted stand-in for a model service on the loopback interface, so an agent CLI pointed
// at it (Claude Code through ANTHROPIC_BASE_URL) reaches its input prompt and its permission
// question without a network. It answers every request with a short reply; a request that
// asks to "list the files" gets a shell command to run, which the CLI asks the user about.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

interface Reply {
  blocks: ({ type: "text"; text: string } | { type: "tool_use"; name: string; input: object })[];
  stop: "end_turn" | "tool_use";
}

const ASKS_FOR_A_COMMAND = "list the files";

function replyTo(body: string): Reply {
  let messages: { role?: string }[] = [];
  try {
    messages = (JSON.parse(body) as { messages?: { role?: string }[] }).messages ?? [];
  } catch {
    // Not a messages request: the short reply does.
  }
  const lastUser = JSON.stringify(messages.filter((m) => m.role === "user").at(-1) ?? "");
  // The CLI also asks for a session title, with the user's words quoted in the request.
  const wantsCommand =
    lastUser.includes(ASKS_FOR_A_COMMAND) &&
    !lastUser.includes("Write the title") &&
    !body.includes("tool_result");
  return wantsCommand
    ? {
        blocks: [
          {
            type: "tool_use",
            name: "Bash",
            input: { command: "touch made-by-agent.txt", description: "Create a file" },
          },
        ],
        stop: "tool_use",
      }
    : { blocks: [{ type: "text", text: "Done. Anything else?" }], stop: "end_turn" };
}

const MESSAGE = {
  id: "msg_loopback",
  type: "message",
  role: "assistant",
  model: "claude-sonnet-4-5",
  stop_sequence: null,
};

function contentOf(reply: Reply) {
  return reply.blocks.map((block) =>
    block.type === "text" ? block : { ...block, id: "toolu_loopback" },
  );
}

function streamed(reply: Reply): string {
  const events: string[] = [];
  const send = (type: string, data: object) =>
    events.push(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`);
  send("message_start", {
    message: { ...MESSAGE, content: [], stop_reason: null, usage: { input_tokens: 10, output_tokens: 1 } },
  });
  reply.blocks.forEach((block, index) => {
    if (block.type === "text") {
      send("content_block_start", { index, content_block: { type: "text", text: "" } });
      send("content_block_delta", { index, delta: { type: "text_delta", text: block.text } });
    } else {
      const start = { type: "tool_use", id: "toolu_loopback", name: block.name, input: {} };
      send("content_block_start", { index, content_block: start });
      const partial_json = JSON.stringify(block.input);
      send("content_block_delta", { index, delta: { type: "input_json_delta", partial_json } });
    }
    send("content_block_stop", { index });
  });
  send("message_delta", {
    delta: { stop_reason: reply.stop, stop_sequence: null },
    usage: { output_tokens: 5 },
  });
  send("message_stop", {});
  return events.join("");
}

/** Starts the stand-in on a free loopback port; resolves to its base URL and a stop function. */
export async function startLoopbackModel(): Promise<{ url: string; stop: () => void }> {
  const server: Server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk: Buffer) => (body += chunk.toString("utf8")));
    request.on("end", () => {
      const url = request.url ?? "";
      if (!url.startsWith("/v1/messages")) {
        response.writeHead(404, { "content-type": "application/json" }).end("{}");
      } else if (url.includes("count_tokens")) {
        response.writeHead(200, { "content-type": "application/json" });
        response.end(JSON.stringify({ input_tokens: 10 }));
      } else if (body.includes('"stream":true')) {
        response.writeHead(200, { "content-type": "text/event-stream" }).end(streamed(replyTo(body)));
      } else {
        const reply = replyTo(body);
        const usage = { input_tokens: 10, output_tokens: 5 };
        const message = { ...MESSAGE, content: contentOf(reply), stop_reason: reply.stop, usage };
        response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(message));
      }
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}`, stop: () => server.close() };
}
