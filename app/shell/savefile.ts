// Saving files: the save-file chooser for user actions where the browser has one, else a plain download.
import { log } from "./log";

interface SaveHandle {
  name: string;
  createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void> }>;
}
type Picker = (opts: {
  suggestedName: string;
  types?: Array<{ description: string; accept: Record<string, string[]> }>;
}) => Promise<SaveHandle>;

export type SaveOutcome = "saved" | "cancelled";

function download(name: string, blob: Blob): SaveOutcome {
  const a = document.createElement("a");
  a.download = name;
  a.href = URL.createObjectURL(blob);
  a.style.display = "none";
  document.body.append(a);
  a.click();
  a.remove();
  // Long enough for the browser to start the download.
  setTimeout(() => URL.revokeObjectURL(a.href), 60_000);
  return "saved";
}

// Resolves to "cancelled" only when the user closed the save chooser. A file that takes long to
// build is handed in as a function: the chooser opens first, while the click still counts.
export async function saveFile(name: string, data: Blob | (() => Promise<Blob>), type?: string): Promise<SaveOutcome> {
  const make = (): Promise<Blob> => (data instanceof Blob ? Promise.resolve(data) : data());
  const mime = type ?? (data instanceof Blob ? data.type : "") ?? "";
  const picker = (window as unknown as { showSaveFilePicker?: Picker }).showSaveFilePicker;
  if (typeof picker !== "function" || !navigator.userActivation?.isActive) return download(name, await make());
  const dot = name.lastIndexOf(".");
  const ext = dot > 0 ? name.slice(dot + 1) : "";
  let handle: SaveHandle;
  try {
    handle = await picker.call(window, {
      suggestedName: name,
      ...(ext && {
        types: [{ description: ext.toUpperCase() + "-Datei", accept: { [mime || "application/octet-stream"]: ["." + ext] } }],
      }),
    });
  } catch (e) {
    if (e instanceof DOMException && e.name === "AbortError") return "cancelled";
    return download(name, await make());
  }
  const blob = await make();
  try {
    const w = await handle.createWritable();
    await w.write(blob);
    await w.close();
    log("Gespeichert: " + handle.name);
    return "saved";
  } catch {
    return download(name, blob);
  }
}
