// A QRZ stand-in over HTTPS on the test CA: the XML data service and the logbook API, recording
// every request. Tests script failures (status, hang, drop) and the service's odd answers.
import { readFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo, Socket } from "node:net";
import { join } from "node:path";
import { ROOT } from "../scripts/pages/build";

export const PKI = join(ROOT, "helper/tests/data/qrz/pki");

export interface QrzReq {
  method: string;
  path: string;
  query: Record<string, string>; // XML service
  form: Record<string, string>; // logbook API
  headers: Record<string, string | string[] | undefined>;
  via: "helper" | "page";
}

export type Fault = { status: number } | "hang" | "drop";

interface Rec {
  logid: number;
  adif: string;
}

const xmlEsc = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const field = (adif: string, name: string) => new RegExp("<" + name + ":(\\d+)[^>]*>", "i").exec(adif);
function value(adif: string, name: string): string {
  const m = field(adif, name);
  return m ? adif.slice(m.index + m[0].length, m.index + m[0].length + Number(m[1])) : "";
}

export class QrzStandIn {
  readonly requests: QrzReq[] = [];
  // XML service
  user = "Q1TEST";
  password = "geheim123";
  subExp = "Wed Jan 1 00:00:00 2031";
  keys = new Set<string>();
  private nextKey = 1;
  calls: Record<string, Record<string, string>> = {};
  brokenLookups = false; // every lookup answers without a session key (service trouble)
  // logbook
  apiKey = "ABCD-1234-EF56-7890";
  records: Rec[] = [];
  private nextId = 1000;
  extraIds: number[] = []; // LOGIDS the service lists without records (a large logbook)
  entities = true; // FETCH answers entity-escape the ADIF; false: percent-escaped
  faults: Fault[] = []; // the next logbook answers, one each
  echoKey = false; // REASON repeats the key

  private readonly sockets = new Set<Socket>();
  private constructor(private readonly server: Server) {}

  static async start(): Promise<QrzStandIn> {
    const server = createServer({ key: readFileSync(join(PKI, "server.key")), cert: readFileSync(join(PKI, "server.pem")) });
    const s = new QrzStandIn(server);
    server.on("connection", (sock: Socket) => {
      s.sockets.add(sock);
      sock.on("close", () => s.sockets.delete(sock));
    });
    server.on("secureConnection", (sock: Socket) => {
      s.sockets.add(sock);
      sock.on("close", () => s.sockets.delete(sock));
    });
    server.on("request", (req, res) => {
      let body = "";
      req.setEncoding("utf8");
      req.on("data", (c: string) => (body += c));
      req.on("end", () => {
        const u = new URL(req.url ?? "/", "https://localhost");
        const r: QrzReq = {
          method: req.method ?? "",
          path: u.pathname,
          query: Object.fromEntries(u.searchParams),
          form: Object.fromEntries(new URLSearchParams(body)),
          headers: req.headers,
          via: "helper",
        };
        s.requests.push(r);
        if (u.pathname === "/xml/current/") {
          res.writeHead(200, { "Content-Type": "text/xml" });
          return void res.end(s.xml(r.query));
        }
        if (u.pathname !== "/api" || r.method !== "POST") {
          res.writeHead(404);
          return void res.end("not here");
        }
        const f = s.faults.shift();
        if (f === "hang") return;
        if (f === "drop") return void req.socket.destroy();
        if (f) {
          res.writeHead(f.status, { "Content-Type": "text/plain" });
          return void res.end("busy");
        }
        res.writeHead(200, { "Content-Type": "text/plain" });
        res.end(s.api(r.form));
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    return s;
  }

  get url(): string {
    return `https://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  // What the helper needs to reach this stand-in.
  get helperEnv(): Record<string, string> {
    return { RAVIK_QRZ_XML_URL: this.url, RAVIK_QRZ_LOG_URL: this.url, RAVIK_CA_FILE: join(PKI, "ca.pem") };
  }

  xmlRequests(via?: "helper" | "page"): QrzReq[] {
    return this.requests.filter((r) => r.path === "/xml/current/" && (!via || r.via === via));
  }

  apiRequests(action?: string): QrzReq[] {
    return this.requests.filter((r) => r.path === "/api" && (!action || r.form.ACTION === action));
  }

  // The page's direct request, answered in the test process (Playwright fulfils it).
  direct(url: string): string {
    const u = new URL(url);
    const r: QrzReq = { method: "GET", path: u.pathname, query: Object.fromEntries(u.searchParams), form: {}, headers: {}, via: "page" };
    this.requests.push(r);
    return this.xml(r.query);
  }

  expireAll(): void {
    this.keys.clear();
  }

  xml(q: Record<string, string>): string {
    const wrap = (inner: string) => `<?xml version="1.0" encoding="utf-8" ?>\n<QRZDatabase version="1.34" xmlns="http://xmldata.qrz.com">${inner}</QRZDatabase>`;
    const session = (key: string | null, extra = "") =>
      `<Session>${key ? `<Key>${key}</Key>` : ""}${extra}<GMTime>Wed Dec 16 12:00:00 2026</GMTime><SubExp>${xmlEsc(this.subExp)}</SubExp></Session>`;
    if (q.username !== undefined) {
      if (q.username.toUpperCase() !== this.user || q.password !== this.password) return wrap(session(null, "<Error>Username/password incorrect </Error>"));
      const key = "k" + String(this.nextKey++).padStart(8, "0") + "f00d";
      this.keys.add(key);
      return wrap(session(key));
    }
    if (!q.s || !this.keys.has(q.s) || this.brokenLookups) return wrap(session(null, "<Error>Session Timeout</Error>"));
    const call = (q.callsign ?? "").toUpperCase();
    const d = this.calls[call];
    if (!d) return wrap(session(q.s, `<Error>Not found: ${xmlEsc(call)}</Error>`));
    const rows = Object.entries({ call, ...d }).map(([k, v]) => `<${k}>${xmlEsc(v)}</${k}>`).join("");
    return wrap(`<Callsign>${rows}</Callsign>` + session(q.s));
  }

  private api(form: Record<string, string>): string {
    const enc = (o: Record<string, string | number>) => Object.entries(o).map(([k, v]) => k + "=" + encodeURIComponent(String(v))).join("&");
    if (form.KEY !== this.apiKey) return enc({ RESULT: "AUTH", REASON: "invalid api key" + (this.echoKey ? " " + form.KEY : "") });
    if (form.ACTION === "INSERT") {
      const adif = form.ADIF ?? "";
      const id = (a: string) => [value(a, "CALL"), value(a, "QSO_DATE"), value(a, "TIME_ON").slice(0, 4)].join("|").toUpperCase();
      if (value(adif, "CALL") === "REFUSE") return enc({ RESULT: "FAIL", REASON: "wrong band for mode" + (this.echoKey ? " " + form.KEY : "") });
      if (this.records.some((r) => id(r.adif) === id(adif))) return enc({ RESULT: "FAIL", REASON: "Unable to add QSO to database: duplicate", COUNT: 0 });
      const logid = this.nextId++;
      this.records.push({ logid, adif });
      return enc({ RESULT: "OK", LOGID: logid, COUNT: 1 });
    }
    if (form.ACTION === "FETCH") {
      const opt = form.OPTION ?? "";
      const all = [...this.extraIds, ...this.records.map((r) => r.logid)];
      if (opt === "TYPE:LOGIDS") {
        if (all.length === 0) return enc({ RESULT: "FAIL", REASON: "no log entries found", COUNT: 0 });
        return enc({ RESULT: "OK", COUNT: all.length, LOGIDS: all.join(",") });
      }
      const m = /^LOGIDS:([\d+]+)$/.exec(opt);
      if (!m) return enc({ RESULT: "FAIL", REASON: "unsupported option" });
      const want = new Set(m[1]!.split("+").map(Number));
      const found = this.records.filter((r) => want.has(r.logid));
      const adif = found.map((r) => r.adif + "\n").join("");
      const data = this.entities
        ? adif.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        : encodeURIComponent(adif);
      return enc({ RESULT: "OK", COUNT: found.length }) + "&ADIF=" + data;
    }
    return enc({ RESULT: "FAIL", REASON: "unknown action" });
  }

  // A record put straight into the QRZ logbook (made elsewhere).
  addRecord(adif: string): number {
    const logid = this.nextId++;
    this.records.push({ logid, adif });
    return logid;
  }

  async close(): Promise<void> {
    for (const s of this.sockets) s.destroy();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}
