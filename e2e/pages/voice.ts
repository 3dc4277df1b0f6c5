// The whole application on the fake serial, with the CAT, voice, FT8/FT4 and QSO-dialog doors handed to the tests.
import "./cat-serial";
import "../../app/main";
import * as cat from "../../app/cat";
import * as voice from "../../app/voice";
import * as ftx from "../../app/ftx";
import * as qso from "../../app/qso";
import { logLines } from "../../app/shell/log";

const toasts: string[] = [];
const box = document.getElementById("toast");
if (box) new MutationObserver(() => toasts.push(box.textContent ?? "")).observe(box, { childList: true, characterData: true, subtree: true });

(window as unknown as { kit: unknown }).kit = { ...cat, voice, ftx, qso, toasts, logLines };
