// The whole application on the fake serial, with the CAT door handed to the tests through window.kit.
import "./cat-serial";
import "../../app/main";
import * as cat from "../../app/cat";
import { logLines } from "../../app/shell/log";

// Every toast text in order (the pop-up line only shows the last one).
const toasts: string[] = [];
const box = document.getElementById("toast");
if (box) new MutationObserver(() => toasts.push(box.textContent ?? "")).observe(box, { childList: true, characterData: true, subtree: true });

(window as unknown as { kit: unknown }).kit = { ...cat, toasts, logLines };
