// A local HTTP server that records what arrives and answers, fails or hangs on demand.
import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from "node:http";
import type { AddressInfo, Socket } from "node:net";

export interface Recorded {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: string;
}

export type Answer =
  | { status?: number; body?: string | object; headers?: Record<string, string> }
  | "hang" // never answers
  | "fail"; // drops the connection

export class StandIn {
  readonly requests: Recorded[] = [];
  answer: (req: Recorded) => Answer = () => ({ body: { ok: true } });
  private readonly sockets = new Set<Socket>();
  private readonly hanging = new Set<ServerResponse>();

  private constructor(private readonly server: Server) {}

  static async start(): Promise<StandIn> {
    const server = createServer();
    const s = new StandIn(server);
    server.on("connection", (sock) => {
      s.sockets.add(sock);
      sock.on("close", () => s.sockets.delete(sock));
    });
    server.on("request", (req, res) => {
      let body = "";
      req.setEncoding("utf8");
      req.on("data", (c: string) => (body += c));
      req.on("end", () => {
        const rec: Recorded = { method: req.method ?? "", path: req.url ?? "", headers: req.headers, body };
        s.requests.push(rec);
        const a = s.answer(rec);
        if (a === "hang") return void s.hanging.add(res);
        if (a === "fail") return void req.socket.destroy();
        const text = typeof a.body === "string" ? a.body : JSON.stringify(a.body ?? {});
        res.writeHead(a.status ?? 200, {
          "Content-Type": "application/json",
          "Access-Control-Allow-Origin": "*",
          ...a.headers,
        });
        res.end(text);
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    return s;
  }

  get port(): number {
    return (this.server.address() as AddressInfo).port;
  }

  get url(): string {
    return `http://127.0.0.1:${this.port}`;
  }

  async close(): Promise<void> {
    for (const sock of this.sockets) sock.destroy();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}
