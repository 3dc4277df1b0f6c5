// Test page for the QR encoder: draws on a fresh canvas and hands back what the canvas holds.
import { qrDraw, qrPaint, qrSymbol } from "../../app/remote/qr";

export interface QrDrawn {
  /** Message of the error thrown, if any; `isError` tells whether it was an Error. */
  error?: string;
  isError?: boolean;
  png: string;
  /** RGBA bytes of the whole canvas, base64. */
  rgba: string;
}

// Red marks every pixel the drawing left alone.
const UNTOUCHED = "#ff0000";

function render(width: number, draw: (c: HTMLCanvasElement) => void): QrDrawn {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = width;
  const ctx = canvas.getContext("2d")!;
  ctx.fillStyle = UNTOUCHED;
  ctx.fillRect(0, 0, width, width);
  const out: Partial<QrDrawn> = {};
  try {
    draw(canvas);
  } catch (e) {
    out.error = e instanceof Error ? e.message : String(e);
    out.isError = e instanceof Error;
  }
  const data = ctx.getImageData(0, 0, width, width).data;
  let bin = "";
  for (let i = 0; i < data.length; i += 0x8000) bin += String.fromCharCode(...data.subarray(i, i + 0x8000));
  return { ...out, png: canvas.toDataURL("image/png"), rgba: btoa(bin) };
}

const api = {
  draw: (text: string, width: number) => render(width, (c) => qrDraw(c, text)),
  drawMask: (text: string, mask: number, width: number) => render(width, (c) => qrPaint(c, qrSymbol(text, mask))),
};
export type QrTestApi = typeof api;
(globalThis as unknown as { qrTest: QrTestApi }).qrTest = api;
