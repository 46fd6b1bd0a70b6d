// The page half of the native bridge. The core embeds this file at build time and injects it
// into the top frame of the main window before any page script runs, called with the window,
// the name of its script message handler and the secret of the current document. It is not
// part of the page's bundle: the page reaches it only through window.__TARSEL_IPC__.
(function installBridge(window, handlerName, token) {
  "use strict";
  if (window.__TARSEL_IPC__ || window.top !== window) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[handlerName];
  if (!channel) return;
  // Captured now: later page code cannot swap what the bridge talks to.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const listeners = new Map();

  // Script messages carry only JSON-like values, so bytes travel as base64 text both ways;
  // a reply that starts with U+0001 is bytes, any other reply is JSON text.
  const toBase64 = (bytes) => {
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return window.btoa(text);
  };
  const fromBase64 = typeof Uint8Array.fromBase64 === "function"
    ? (text) => Uint8Array.fromBase64(text)
    : (text) => {
      const binary = window.atob(text);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return bytes;
    };
  const decodeReply = (reply) => (reply.charCodeAt(0) === 1 ? fromBase64(reply.slice(1)) : parse(reply));

  const message = (cmd, args) => {
    const buffers = [];
    let body = args === undefined || args === null ? {} : args;
    if (typeof body === "object" && !Array.isArray(body) && !ArrayBuffer.isView(body)) {
      let copy = null;
      for (const key of Object.keys(body)) {
        const value = body[key];
        if (value instanceof Uint8Array || value instanceof ArrayBuffer) {
          copy = copy || Object.assign({}, body);
          copy[key] = { $bytes: buffers.length };
          buffers.push(toBase64(value instanceof ArrayBuffer ? new Uint8Array(value) : value));
        }
      }
      if (copy) body = copy;
    }
    return { t: token, c: String(cmd), a: stringify(body), b: buffers };
  };

  const invoke = (cmd, args) => {
    let msg;
    try {
      msg = message(cmd, args);
    } catch (e) {
      return Promise.reject(`invalid args for command \`${String(cmd)}\`: ${e && e.message ? e.message : String(e)}`);
    }
    return post(msg).then(
      (reply) => (typeof reply === "string" ? decodeReply(reply) : reply),
      (error) => Promise.reject(typeof error === "string" ? error : error && error.message ? error.message : String(error)));
  };

  const listen = (event, handler) => {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = { handler, id: null, gone: false };
    set.add(entry);
    invoke("plugin:event|listen", { event: name }).then((id) => {
      entry.id = id;
      if (entry.gone) invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(() => {});
    }, () => {});
    return () => {
      if (entry.gone) return;
      entry.gone = true;
      set.delete(entry);
      if (entry.id !== null) invoke("plugin:event|unlisten", { event: name, eventId: entry.id }).catch(() => {});
    };
  };

  const dispatch = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try {
        entry.handler(payload);
      } catch (e) {
        console.error("[ipc] listener of " + event + " failed:", e);
      }
    }
  };

  Object.defineProperty(window, "__TARSEL_IPC__", {
    value: Object.freeze({ invoke, listen, ready: () => invoke("page_ready"), __dispatch: dispatch }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
