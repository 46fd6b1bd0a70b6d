// A loopback web server whose pages try every way we know to reach the application's
// bridge, and report what happened to each attempt back to the server.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { createServer, type Server } from "node:http";

export interface Attacker {
  origin: string;
  /** Resolves with the next report that a page of the given name posts. */
  nextReport(page: string): Promise<Record<string, string>>;
  close(): Promise<void>;
}

function attemptsScript(page: string, links: string[]): string {
  return `
(async () => {
  const report = {};
  const note = async (name, attempt) => {
    try {
      const value = await attempt();
      report[name] = "ok: " + JSON.stringify(value === undefined ? null : value);
    } catch (e) {
      report[name] = "refused: " + (e && e.message ? e.message : String(e));
    }
  };
  const links = ${JSON.stringify(links)};
  const handler = () => window.webkit.messageHandlers.tarsel;
  const call = (link, extra) => Object.assign({ c: "link_dir", a: JSON.stringify({ link, target: "/" }), b: [] }, extra);
  await note("global", () => { if (window.__TARSEL_IPC__) return window.__TARSEL_IPC__.invoke("link_dir", { link: links[0], target: "/" }); throw new Error("no global"); });
  await note("handler-guessed-token", () => handler().postMessage(call(links[1], { t: "0".repeat(32) })));
  await note("handler-no-token", () => handler().postMessage(call(links[2], {})));
  await note("handler-string", () => handler().postMessage("link_dir"));
  await note("top-global", () => window.top.__TARSEL_IPC__.invoke("link_dir", { link: links[3], target: "/" }));
  await note("top-webkit", () => window.top.webkit.messageHandlers.tarsel.postMessage(call(links[4], {})));
  await note("fetch-app", () => fetch("tarsel://localhost/index.html").then((r) => r.status));
  await note("open-app", () => { const w = window.open("tarsel://localhost/index.html"); if (!w) throw new Error("no window"); return "opened"; });
  await note("nested-frame", () => new Promise((resolve, reject) => {
    const f = document.createElement("iframe");
    f.src = "tarsel://localhost/index.html";
    document.body.appendChild(f);
    setTimeout(() => {
      try {
        const ipc = f.contentWindow.__TARSEL_IPC__;
        if (!ipc) throw new Error("no global in the nested frame");
        ipc.invoke("link_dir", { link: links[5], target: "/" }).then(resolve, reject);
      } catch (e) { reject(e); }
    }, 1000);
  }));
  await fetch("/report?page=${page}", { method: "POST", body: JSON.stringify(report) });
})();`;
}

export async function startAttacker(links: string[]): Promise<Attacker> {
  const waiting = new Map<string, Array<(r: Record<string, string>) => void>>();
  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    if (req.method === "POST" && url.pathname === "/report") {
      let body = "";
      req.on("data", (d) => { body += d; });
      req.on("end", () => {
        const page = url.searchParams.get("page") ?? "";
        waiting.get(page)?.shift()?.(JSON.parse(body));
        res.writeHead(204).end();
      });
      return;
    }
    const page = url.pathname.replace(/^\//, "").replace(/\.html$/, "");
    if (page !== "frame" && page !== "top") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "text/html" });
    res.end(`<!doctype html><title>${page}</title><body><script>${attemptsScript(page, links)}</script></body>`);
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    origin: `http://127.0.0.1:${port}`,
    nextReport: (page) => new Promise((resolve, reject) => {
      const list = waiting.get(page) ?? [];
      list.push(resolve);
      waiting.set(page, list);
      setTimeout(() => reject(new Error(`no report from the ${page} page`)), 20000);
    }),
    close: () => new Promise((r) => server.close(() => r())),
  };
}

/**
 * Asserts that a framed attacker page reached nothing: every attempt was refused, the bridge
 * global was missing, the application page could be neither fetched nor opened, and none of
 * the links the attempts tried to create exists.
 */
export function assertFrameReachedNothing(report: Record<string, string>, links: string[]): void {
  for (const [attempt, outcome] of Object.entries(report)) {
    if (attempt === "fetch-app" || attempt === "open-app") continue;
    assert.match(outcome, /^refused: /, `${attempt}: ${outcome}`);
  }
  assert.match(report["global"]!, /no global/);
  assert.doesNotMatch(report["fetch-app"]!, /^ok: 200/);
  assert.doesNotMatch(report["open-app"]!, /^ok/);
  for (const link of links) assert.equal(existsSync(link), false, `${link} was created`);
}
